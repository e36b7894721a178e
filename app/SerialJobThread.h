#pragma once

#include <functional>
#include <memory>
#include <string>

// Runs jobs one after another, in the order they were queued, on a named thread of its own, so the
// message thread never waits for a device operation. Destruction drops the jobs not yet started and
// waits at most stopWaitMs for the running one; a job still running after that finishes on its own
// (it must only use objects that outlive it, such as the process-wide device model).
class SerialJobThread
{
public:
    static constexpr int defaultStopWaitMs = 3000;

    explicit SerialJobThread (std::string threadName, int stopWaitMs = defaultStopWaitMs);
    ~SerialJobThread();

    void post (std::function<void()> job);

    // Waits until every queued job has run, at most timeoutMs; returns whether they all ran.
    bool waitUntilIdle (int timeoutMs);

    struct State; // shared with the thread, which may outlive this object

private:
    std::shared_ptr<State> state;
    int stopWaitMs;

    SerialJobThread (const SerialJobThread&) = delete;
    SerialJobThread& operator= (const SerialJobThread&) = delete;
};
