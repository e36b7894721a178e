#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs jobs in the order they were added on up to maxThreads named threads of its own, which start
// when work arrives and end when the pool shuts down. An exception that leaves a job is logged; the
// thread goes on with the next job. Jobs must end on their own in bounded time (shut-down waits for
// the running ones).
class WorkerPool
{
public:
    using Job = std::function<void()>;

    WorkerPool (std::string threadName, size_t maxThreads);
    ~WorkerPool();

    WorkerPool (const WorkerPool&) = delete;
    WorkerPool& operator= (const WorkerPool&) = delete;

    // Queues the job. onDrop, when given, runs on the shutting-down thread instead of the job if the
    // pool shuts down before the job started. False, running neither, once shut down. Throws
    // std::system_error, keeping nothing, when the job would have no thread to run on.
    bool add (Job job, Job onDrop = {});

    // Stops taking jobs, drops those that have not started and waits for the running ones.
    void shutdown();

    size_t getThreadCount() const;

private:
    struct Entry
    {
        Job job;
        Job onDrop;
    };

    void run();

    const std::string threadName;
    const size_t maxThreads;

    mutable std::mutex mutex;
    std::condition_variable workArrived;
    std::deque<Entry> queue;          // guarded by mutex
    std::vector<std::thread> threads; // guarded by mutex
    size_t idleThreads = 0;           // guarded by mutex
    bool stopping = false;            // guarded by mutex
};
