#include "device/TN.h"

// The serial queue of editing and writing jobs, the nested silence of the listeners.

bool TN::queueJob (const std::string& name, std::function<bool()> job, std::function<void (bool)> done)
{
    if (shuttingDown.load())
        return false;
    return editJobs.queue (name, std::move (job), std::move (done));
}

size_t TN::pendingJobCount() const
{
    return editJobs.pendingCount();
}

size_t TN::runningRefreshJobCount() const
{
    return jobs.runningCount();
}

TN::ScopedSilence::ScopedSilence (TN& owner) : model (&owner)
{
    const std::scoped_lock lock (model->silenceMutex);
    // Only the step from 0 to 1 switches off: two nested silences count 1, 2, 1, 0, and the last
    // one to end switches on again.
    if (model->silenceCount++ == 0)
        model->enabled.store (false);
}

TN::ScopedSilence::ScopedSilence (ScopedSilence&& other) noexcept : model (other.model)
{
    // The moved-from silence must not count down too.
    other.model = nullptr;
}

TN::ScopedSilence::~ScopedSilence()
{
    if (model == nullptr)
        return;
    const std::scoped_lock lock (model->silenceMutex);
    if (--model->silenceCount == 0)
        model->enabled.store (true);
}

TN::ScopedSilence TN::silenceListeners()
{
    return ScopedSilence (*this);
}

bool TN::areListenersSilenced() const
{
    const std::scoped_lock lock (silenceMutex);
    return silenceCount != 0;
}
