#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Background work of the device model that waits for the pedal, each job on a named thread of its
// own. Unlike a detached thread a job never outlives its owner: the destructor (or stop) waits for
// the running jobs, and no job starts after that. A job's exception is logged and goes no further.
class DeviceJobs
{
public:
    DeviceJobs() = default;
    ~DeviceJobs();

    DeviceJobs (const DeviceJobs&) = delete;
    DeviceJobs& operator= (const DeviceJobs&) = delete;

    // False, running nothing, once stopped.
    bool start (const std::string& name, std::function<void()> job);
    // Refuses further jobs and waits for the running ones. A job that stops its own owner is not
    // waited for.
    void stop();
    bool isStopping() const noexcept { return stopping.load(); }
    // Jobs started and not yet finished.
    size_t runningCount() const;

private:
    struct Job
    {
        std::thread thread;
        // Shared with the thread, which may outlive the entry (a job that stops its own owner).
        std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>> (false);
    };

    void joinFinished();

    mutable std::mutex mutex;
    std::list<std::unique_ptr<Job>> running; // guarded by mutex
    std::atomic<bool> stopping { false };
};
