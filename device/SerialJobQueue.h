#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Jobs that must run one at a time in the order they were queued (the editing and writing jobs of
// the device model), on one named thread of the queue's own, started with the first job.
//
// Every queued job reports its end: `done` gets the job's result, false also when the job threw
// (the exception is logged and goes no further) and when the queue closed before the job could run.
// `done` always runs on the queue's thread. Closing refuses further jobs; stop also joins the
// thread. The queue is never stopped or destroyed from inside one of its own jobs.
class SerialJobQueue
{
public:
    using Job = std::function<bool()>;
    using Done = std::function<void (bool)>;

    explicit SerialJobQueue (std::string threadName);
    ~SerialJobQueue();

    SerialJobQueue (const SerialJobQueue&) = delete;
    SerialJobQueue& operator= (const SerialJobQueue&) = delete;

    // False, queuing nothing, once closed.
    bool queue (const std::string& name, Job job, Done done = {});
    // Refuses further jobs; those still waiting are not run, their `done` gets false. The running
    // job is not interrupted.
    void close();
    // Closes and waits for the thread to end.
    void stop();

    // Jobs queued and not finished, the running one included.
    size_t pendingCount() const;
    // Whether the calling thread is the queue's thread (inside a job or a `done`).
    bool isQueueThread() const;

private:
    struct Entry
    {
        std::string name;
        Job job;
        Done done;
    };

    void run();
    static bool runJob (const Entry& entry);
    static void report (const Entry& entry, bool result);

    const std::string threadName;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Entry> waiting; // guarded by mutex
    size_t running = 0;        // guarded by mutex
    bool closed = false;       // guarded by mutex
    std::thread thread;        // started under mutex
};
