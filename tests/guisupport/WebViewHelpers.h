#pragma once

// Real web views of the toolkit in a test binary: their helper processes, and whether the system's web
// engine is installed at all.
#include "library/NewsBrowserComponent.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace web_view_testing
{
    // In a test binary the toolkit does not start the web view's helper as a program: it forks this
    // process, and the fork ends through this process's exit handlers (its static objects, the
    // sanitizer's leak check of a copy of the whole test's heap). That takes longer than the second
    // and a half the toolkit gives it, and a helper it has to kill it waits for without end. So while
    // a test makes web views, a fork ends at once at its exit and when asked to end, as the
    // application's helper does in a sanitizer build. (A fork that starts another program drops both.)
    inline std::atomic<bool> forksAreWebViewHelpers { false };
    // A helper that ends as it starts, as one does that cannot open the display or load the engine.
    inline std::atomic<bool> helpersEndAtStart { false };
    // A helper that never gets going, as a fork that stopped on a lock another thread held at the fork.
    inline std::atomic<bool> helpersHangAtStart { false };

    inline void endAtOnce() { ::_exit (0); }
    inline void endAtOnceOnSignal (int) { ::_exit (0); }

    inline void onForkInChild()
    {
        if (! forksAreWebViewHelpers.load())
            return;
        if (helpersEndAtStart.load())
            ::_exit (0);
        if (helpersHangAtStart.load())
            for (;;)
                ::pause();
        std::atexit (endAtOnce);
        std::signal (SIGTERM, endAtOnceOnSignal);
    }

    class WebViewHelpersEndAtOnce
    {
    public:
        WebViewHelpersEndAtOnce()
        {
            [[maybe_unused]] static const int registered = ::pthread_atfork (nullptr, nullptr, onForkInChild);
            forksAreWebViewHelpers = true;
        }
        ~WebViewHelpersEndAtOnce() { forksAreWebViewHelpers = false; }

        WebViewHelpersEndAtOnce (const WebViewHelpersEndAtOnce&) = delete;
        WebViewHelpersEndAtOnce& operator= (const WebViewHelpersEndAtOnce&) = delete;
    };

    // The web view's helpers: the children of this process that run this program without having
    // started another.
    inline std::vector<pid_t> helperProcesses()
    {
        return NewsBrowserComponent::helperProcesses();
    }

    // The libraries that the toolkit's web view loads.
    inline bool webEngineInstalled()
    {
        return juce::DynamicLibrary().open ("libwebkit2gtk-4.0.so") && juce::DynamicLibrary().open ("libgtk-3.so");
    }
}
