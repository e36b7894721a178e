#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

// Bounds the toolkit's wait for the helper process of a web view being made. Making the view forks
// this process for the helper and then waits on the message thread, without a time bound, for the
// helper's first message; a helper that never sends it would freeze the application. That happens to
// a fork that stops before it runs the helper program (a lock another thread held at the fork stays
// taken in the copy; a sanitizer's allocator has such locks) and to a helper whose web engine does not
// start. While the watch runs, the helpers that were not there when it began are killed once waitMs
// have passed (and any that comes after, until it finishes), which ends the toolkit's wait: the view
// is then made without a helper.
class WebViewHelperWatch
{
public:
    // Returns once its thread waits (a thread that is starting could hold a lock the fork needs).
    explicit WebViewHelperWatch (int waitMs);
    ~WebViewHelperWatch();

    // Ends the watch (a helper is killed by it no more); returns whether it killed one.
    bool finish();

private:
    void watch (int waitMs);

    const std::vector<pid_t> earlierHelpers;
    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false;  // guarded by mutex
    bool finished = false; // guarded by mutex
    bool killed = false;   // guarded by mutex
    std::thread watcher;

    WebViewHelperWatch (const WebViewHelperWatch&) = delete;
    WebViewHelperWatch& operator= (const WebViewHelperWatch&) = delete;
};
