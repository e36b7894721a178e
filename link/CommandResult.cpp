/*
 * Keeps one request's outcome and its way through the queue behind a single mutex. The first set
 * fixes state and snapshot together and wakes the waiting callers. markStarted and withdraw decide
 * under the same lock whether the request runs, so the two can never both succeed.
 */
#include "link/CommandResult.h"

bool CommandResult::set (CommandState newState, std::shared_ptr<const Command> newSnapshot)
{
    {
        const std::scoped_lock lock (mutex);
        if (state.has_value())
            return false;
        state = newState;
        snapshot = std::move (newSnapshot);
    }
    // The lock is released by now, so a woken waiter does not block on it again.
    condition.notify_all();
    return true;
}

std::optional<CommandState> CommandResult::get() const
{
    const std::scoped_lock lock (mutex);
    return state;
}

std::optional<CommandState> CommandResult::waitUntil (Clock::time_point deadline) const
{
    std::unique_lock lock (mutex);
    // The predicate covers spurious wake-ups and a result set before the wait began; a deadline
    // already past returns at once.
    condition.wait_until (lock, deadline, [this] { return state.has_value(); });
    return state;
}

std::shared_ptr<const Command> CommandResult::getSnapshot() const
{
    const std::scoped_lock lock (mutex);
    return snapshot;
}

bool CommandResult::markStarted()
{
    const std::scoped_lock lock (mutex);
    if (phase == Phase::Withdrawn)
        return false;
    phase = Phase::Started;
    startTime = Clock::now();
    return true;
}

bool CommandResult::withdraw()
{
    const std::scoped_lock lock (mutex);
    // Withdrawing twice is harmless and returns true both times.
    if (phase == Phase::Started)
        return false;
    phase = Phase::Withdrawn;
    return true;
}

std::optional<CommandResult::Clock::time_point> CommandResult::startedAt() const
{
    const std::scoped_lock lock (mutex);
    if (phase != Phase::Started)
        return std::nullopt;
    return startTime;
}

void CommandResult::markProgress()
{
    const std::scoped_lock lock (mutex);
    progressTime = Clock::now();
}

std::optional<CommandResult::Clock::time_point> CommandResult::lastProgressAt() const
{
    const std::scoped_lock lock (mutex);
    return progressTime;
}

void CommandResult::requestSnapshot()
{
    const std::scoped_lock lock (mutex);
    snapshotWanted = true;
}

bool CommandResult::wantsSnapshot() const
{
    const std::scoped_lock lock (mutex);
    return snapshotWanted;
}
