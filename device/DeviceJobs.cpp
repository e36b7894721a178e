/*
 * Runs each job on a thread of its own and keeps the handles in a guarded list until they are
 * joined, either by the next start or by stop. Both move entries out under the mutex and join
 * after releasing it, so a job being waited for can still call in here.
 */
#include "device/DeviceJobs.h"

#include "link/DebugLog.h"

#include <juce_core/juce_core.h>

#include <exception>
#include <vector>

DeviceJobs::~DeviceJobs()
{
    stop();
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
    std::list<std::unique_ptr<Job>> all;
    {
        const std::scoped_lock lock (mutex);
        stopping.store (true);
        all.swap (running);
    }

    const auto self = std::this_thread::get_id();
    for (auto& job : all)
    {
        // A thread cannot join itself, and destroying a joinable std::thread ends the process.
        if (job->thread.get_id() == self)
            job->thread.detach();
        else if (job->thread.joinable())
            job->thread.join();
    }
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
