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
// The one exception is a job on whose thread the owner itself is destroyed: it cannot wait for
// itself, and ends once its own work returns.
class DeviceJobs
{
public:
    DeviceJobs() = default;
    ~DeviceJobs();

    DeviceJobs (const DeviceJobs&) = delete;
    DeviceJobs& operator= (const DeviceJobs&) = delete;

    // False, running nothing, once stopped.
    bool start (const std::string& name, std::function<void()> job);
    // Refuses further jobs and waits for the running ones. Called from a job, it waits for the
    // others; that job itself is waited for by the destructor.
    void stop();
    bool isStopping() const noexcept { return stopping.load(); }
    // Jobs started and not yet finished.
    size_t runningCount() const;

private:
    struct Job
    {
        std::thread thread;
        // Shared with the thread, which may outlive the entry (an owner destroyed on its thread).
        std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>> (false);
    };

    void joinFinished();

    mutable std::mutex mutex;
    std::list<std::unique_ptr<Job>> running; // guarded by mutex
    std::atomic<bool> stopping { false };
};
