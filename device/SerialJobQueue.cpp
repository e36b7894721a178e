/*
 * Runs queued jobs one after another on a single thread and tells each completion how its job
 * ended. Callers append entries under the mutex and wake the loop, which takes the front entry,
 * runs it without the lock and reports the result. Closing sets a flag that the loop checks before
 * it takes another entry; what is left over is then reported as failed on the same thread.
 */
#include "device/SerialJobQueue.h"

#include "link/DebugLog.h"

#include <juce_core/juce_core.h>

#include <exception>
#include <vector>

SerialJobQueue::SerialJobQueue (std::string name) : threadName (std::move (name)) {}

SerialJobQueue::~SerialJobQueue()
{
    stop();
}

bool SerialJobQueue::queue (const std::string& name, Job job, Done done)
{
    {
        const std::scoped_lock lock (mutex);
        // Checked under the lock that also starts the thread, so no new thread can appear once
        // stop has taken the old one.
        if (closed)
            return false;
        waiting.push_back ({ name, std::move (job), std::move (done) });
        if (! thread.joinable())
            thread = std::thread ([this] { run(); });
    }
    changed.notify_all();
    return true;
}

void SerialJobQueue::close()
{
    {
        const std::scoped_lock lock (mutex);
        closed = true;
    }
    changed.notify_all();
}

void SerialJobQueue::stop()
{
    close();
    std::thread ending;
    {
        // Taken out under the lock but joined without it, because run needs the mutex to finish.
        const std::scoped_lock lock (mutex);
        ending.swap (thread);
    }
    if (! ending.joinable())
        return;
    if (ending.get_id() == std::this_thread::get_id())
    {
        // Not meant to happen (see the header); joining itself would throw.
        debugLog ("Job queue %s stopped from one of its own jobs", threadName.c_str());
        ending.detach();
        return;
    }
    ending.join();
}

size_t SerialJobQueue::pendingCount() const
{
    const std::scoped_lock lock (mutex);
    return waiting.size() + running;
}

bool SerialJobQueue::isQueueThread() const
{
    const std::scoped_lock lock (mutex);
    return thread.get_id() == std::this_thread::get_id();
}

void SerialJobQueue::run()
{
    juce::Thread::setCurrentThreadName (threadName);
    for (;;)
    {
        Entry next;
        {
            std::unique_lock lock (mutex);
            changed.wait (lock, [this] { return closed || ! waiting.empty(); });
            if (closed)
                break;
            next = std::move (waiting.front());
            waiting.pop_front();
            // Set in the same locked step as the pop, so pendingCount misses no job: with two
            // queued it still gives 1 + 1 = 2.
            running = 1;
        }

        report (next, runJob (next));

        const std::scoped_lock lock (mutex);
        running = 0;
    }

    // Closed: what still waits is not run, but hears that it failed.
    std::deque<Entry> dropped;
    {
        const std::scoped_lock lock (mutex);
        // Swapped out so that the completions run without the mutex and may themselves call queue
        // or pendingCount, which lock it.
        dropped.swap (waiting);
    }
    for (const auto& entry : dropped)
    {
        debugLog ("Job %s not run: the queue closed", entry.name.c_str());
        report (entry, false);
    }
}

bool SerialJobQueue::runJob (const Entry& entry)
{
    if (! entry.job)
        return false;
    try
    {
        return entry.job();
    }
    catch (const std::exception& e)
    {
        debugLog ("Job %s failed: %s", entry.name.c_str(), e.what());
    }
    catch (...)
    {
        debugLog ("Job %s failed", entry.name.c_str());
    }
    return false;
}

// An exception that left a completion would escape the thread function and end the process, so it
// stops here.
void SerialJobQueue::report (const Entry& entry, bool result)
{
    if (! entry.done)
        return;
    try
    {
        entry.done (result);
    }
    catch (const std::exception& e)
    {
        debugLog ("Job %s: its completion failed: %s", entry.name.c_str(), e.what());
    }
    catch (...)
    {
        debugLog ("Job %s: its completion failed", entry.name.c_str());
    }
}
