#include "device/DeviceJobs.h"

#include "link/DebugLog.h"

#include <juce_core/juce_core.h>

#include <exception>
#include <vector>

DeviceJobs::~DeviceJobs()
{
    stop();
    // Left only when the owner is destroyed on a job's own thread: that job can join no one, and
    // runs nothing of its owner's from here on, only the end of its own thread.
    const std::scoped_lock lock (mutex);
    for (auto& job : running)
        job->thread.detach();
}

bool DeviceJobs::start (const std::string& name, std::function<void()> job)
{
    joinFinished();

    const std::scoped_lock lock (mutex);
    // Checked under the mutex that stop holds when setting it, so a job is either refused or in
    // the list that stop takes.
    if (stopping.load())
        return false;

    auto entry = std::make_unique<Job>();
    entry->thread = std::thread ([finished = entry->finished, name, work = std::move (job)]
    {
        juce::Thread::setCurrentThreadName (name);
        callLoggingExceptions ("Job " + name + " failed", work);
        finished->store (true);
    });
    running.push_back (std::move (entry));
    return true;
}

void DeviceJobs::stop()
{
    // A job that stops its owner cannot wait for itself: it stays listed, for the destructor (or a
    // later stop on another thread) to join.
    std::vector<std::unique_ptr<Job>> others;
    {
        const auto self = std::this_thread::get_id();
        const std::scoped_lock lock (mutex);
        stopping.store (true);
        for (auto it = running.begin(); it != running.end();)
        {
            if ((*it)->thread.get_id() == self)
            {
                ++it;
                continue;
            }
            others.push_back (std::move (*it));
            it = running.erase (it);
        }
    }
    for (auto& job : others)
        if (job->thread.joinable())
            job->thread.join();
}

size_t DeviceJobs::runningCount() const
{
    const std::scoped_lock lock (mutex);
    size_t count = 0;
    for (const auto& job : running)
        if (! job->finished->load())
            ++count;
    return count;
}

void DeviceJobs::joinFinished()
{
    std::vector<std::unique_ptr<Job>> done;
    {
        const std::scoped_lock lock (mutex);
        for (auto it = running.begin(); it != running.end();)
        {
            if ((*it)->finished->load())
            {
                done.push_back (std::move (*it));
                it = running.erase (it);
            }
            else
                ++it;
        }
    }
    for (auto& job : done)
        if (job->thread.joinable())
            job->thread.join();
}
