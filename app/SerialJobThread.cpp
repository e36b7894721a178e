/*
 * Runs queued jobs on a detached thread that owns a share of State, so the state stays valid even
 * when the SerialJobThread object goes first. One mutex guards all the fields of State. One
 * condition variable serves the worker, the destructor and waitUntilIdle, which wait for different
 * things; hence notify_all throughout, with each waiter testing its own condition.
 */
#include "app/SerialJobThread.h"

#include "link/DebugLog.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <thread>

struct SerialJobThread::State
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool running = false;   // a job is being run
    bool stopping = false;
    bool finished = false;  // the thread has left its loop
};

namespace
{
    void runJobs (const std::shared_ptr<SerialJobThread::State>& state)
    {
        std::unique_lock lock (state->mutex);
        for (;;)
        {
            state->changed.wait (lock, [&] { return state->stopping || ! state->jobs.empty(); });
            // Stopping is tested before the queue, so no further job starts once the destructor
            // has run.
            if (state->stopping)
                break;

            auto job = std::move (state->jobs.front());
            state->jobs.pop_front();
            // Set before the mutex is released; otherwise waitUntilIdle could see an empty queue
            // and report idle while the last job still runs.
            state->running = true;
            // The job runs unlocked, so other threads, and the job itself, can call post
            // meanwhile. A job that calls waitUntilIdle would only wait out its time, as running
            // stays true until it returns.
            lock.unlock();
            try
            {
                job();
            }
            catch (const std::exception& e)
            {
                debugLog ("Job failed: %s\n", e.what());
            }
            catch (...)
            {
                debugLog ("Job failed\n");
            }
            lock.lock();
            state->running = false;
            state->changed.notify_all();
        }
        state->finished = true;
        state->changed.notify_all();
    }
}

SerialJobThread::SerialJobThread (std::string threadName, int waitMs)
    : state (std::make_shared<State>()), stopWaitMs (waitMs)
{
    // The thread captures the shared pointer and not this object. Its name is cut to 15
    // characters, the longest that Linux accepts beside the terminating null.
    std::thread worker ([shared = state] { runJobs (shared); });
    ::pthread_setname_np (worker.native_handle(), threadName.substr (0, 15).c_str());
    worker.detach(); // ended through the shared state; see the destructor
}

SerialJobThread::~SerialJobThread()
{
    std::unique_lock lock (state->mutex);
    state->stopping = true;
    state->jobs.clear();
    state->changed.notify_all();
    // Waiting releases the mutex, which the worker needs to set finished. With no job running,
    // that takes only a moment.
    if (! state->changed.wait_for (lock, std::chrono::milliseconds (stopWaitMs), [this] { return state->finished; }))
        debugLog ("A device job is still running at shut-down\n");
}

void SerialJobThread::post (std::function<void()> job)
{
    const std::lock_guard lock (state->mutex);
    if (state->stopping)
        return;
    state->jobs.push_back (std::move (job));
    state->changed.notify_all();
}

bool SerialJobThread::waitUntilIdle (int timeoutMs)
{
    std::unique_lock lock (state->mutex);
    // On a time-out this returns the condition as it is then, so false means that a job is still
    // queued or running.
    return state->changed.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                    [this] { return state->jobs.empty() && ! state->running; });
}
