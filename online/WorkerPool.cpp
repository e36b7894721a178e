/*
 * Runs queued jobs on threads that are started on demand and kept until shutdown. add queues an
 * entry and starts a thread when the idle ones cannot cover the queue, and run takes the entries
 * in order of arrival. One mutex guards the queue, the threads, the idle count and the stop flag;
 * once that flag is set, add refuses jobs.
 */
#include "online/WorkerPool.h"

#include "link/DebugLog.h"

#include <juce_core/juce_core.h>

#include <exception>

WorkerPool::WorkerPool (std::string threadName_, size_t maxThreads_)
    : threadName (std::move (threadName_)), maxThreads (maxThreads_ == 0 ? 1 : maxThreads_)
{
}

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::add (Job job, Job onDrop)
{
    const std::scoped_lock lock (mutex);
    if (stopping)
        return false;

    queue.push_back ({ std::move (job), std::move (onDrop) });
    // A woken thread counts as idle until it takes its job, hence the comparison with the queue's
    // length: one idle thread and two queued jobs start another thread, up to maxThreads.
    if (idleThreads < queue.size() && threads.size() < maxThreads)
    {
        try
        {
            threads.emplace_back ([this] { run(); });
        }
        catch (...)
        {
            // With no thread at all the job would never run, so it is withdrawn and the caller
            // gets the exception.
            if (threads.empty())
            {
                queue.pop_back();
                throw;
            }
            debugLog ("%s: no further thread could be started; the job waits its turn", threadName.c_str());
        }
    }
    workArrived.notify_one();
    return true;
}

void WorkerPool::shutdown()
{
    std::deque<Entry> dropped;
    std::vector<std::thread> running;
    {
        const std::scoped_lock lock (mutex);
        stopping = true;
        dropped.swap (queue);
        running.swap (threads);
    }
    workArrived.notify_all();

    // The callbacks run without the lock, so they may call into the pool.
    for (auto& entry : dropped)
        if (entry.onDrop)
            entry.onDrop();
    for (auto& thread : running)
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // a job of this pool shut it down; the thread ends after that job
        else
            thread.join();
}

size_t WorkerPool::getThreadCount() const
{
    const std::scoped_lock lock (mutex);
    return threads.size();
}

void WorkerPool::run()
{
    juce::Thread::setCurrentThreadName (threadName);
    for (;;)
    {
        Entry next;
        {
            std::unique_lock lock (mutex);
            ++idleThreads;
            workArrived.wait (lock, [this] { return stopping || ! queue.empty(); });
            --idleThreads;
            // The queue can be empty here only when the pool is stopping.
            if (queue.empty())
                return;
            next = std::move (queue.front());
            queue.pop_front();
        }
        callLoggingExceptions (threadName + ": a job ended with an exception", next.job);
    }
}
