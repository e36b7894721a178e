/*
 * Carries one result from the job to the holders of a handle: finish stores it and wakes them,
 * waitFor returns it.
 */
#include "online/EmulationDownload.h"

#include <chrono>

void EmulationDownload::State::finish (bool listRead)
{
    {
        const std::scoped_lock lock (mutex);
        // The first result stays; later calls change nothing and wake nobody.
        if (result.has_value())
            return;
        result = listRead;
    }
    ended.notify_all();
}

EmulationDownload::EmulationDownload (std::shared_ptr<State> state_) : state (std::move (state_)) {}

std::optional<bool> EmulationDownload::waitFor (int ms) const
{
    if (state == nullptr)
        return std::nullopt;
    std::unique_lock lock (state->mutex);
    // With ms at 0 this only polls. The predicate also catches a result set before the wait began.
    state->ended.wait_for (lock, std::chrono::milliseconds (ms), [this] { return state->result.has_value(); });
    return state->result;
}

void EmulationDownload::cancel() const
{
    if (state != nullptr)
        state->cancel.cancel();
}
