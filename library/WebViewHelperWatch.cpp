#include "library/WebViewHelperWatch.h"

#include "library/NewsBrowserComponent.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <csignal>

namespace
{
    constexpr int lookAgainMs = 100;
}

WebViewHelperWatch::WebViewHelperWatch (int waitMs)
    : earlierHelpers (NewsBrowserComponent::helperProcesses()),
      watcher ([this, waitMs] { watch (waitMs); })
{
    // The fork comes next: the watcher is to be waiting by then, holding none of the allocator's
    // locks that a thread takes while it starts.
    std::unique_lock lock (mutex);
    changed.wait (lock, [this] { return waiting; });
}

WebViewHelperWatch::~WebViewHelperWatch()
{
    finish();
}

bool WebViewHelperWatch::finish()
{
    {
        const std::scoped_lock lock (mutex);
        finished = true;
    }
    changed.notify_all();
    if (watcher.joinable())
        watcher.join();
    return killed;
}

void WebViewHelperWatch::watch (int waitMs)
{
    juce::Thread::setCurrentThreadName ("Web view watch");
    const auto isFinished = [this] { return finished; };
    std::unique_lock lock (mutex);
    waiting = true;
    changed.notify_all();
    if (changed.wait_for (lock, std::chrono::milliseconds (waitMs), isFinished))
        return;

    // The toolkit reads the helper's first message from a pipe that only the helper writes to: the
    // read ends once the helper is gone. Killed at once, since a stopped fork may not get to a
    // handler; looked for again until the end, since the fork may come after the wait.
    do
    {
        for (const auto pid : NewsBrowserComponent::helperProcesses())
            if (std::find (earlierHelpers.begin(), earlierHelpers.end(), pid) == earlierHelpers.end())
                killed = ::kill (pid, SIGKILL) == 0 || killed;
    }
    while (! changed.wait_for (lock, std::chrono::milliseconds (lookAgainMs), isFinished));
}
