#pragma once

#include "app/ShellServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The steps of a quit request, on the message thread: disconnect the device, cancel the open
// dialogs, quit. The disconnect runs on a thread of this object's own and is waited for at most
// Timing::disconnectWaitMs while the message loop keeps running (the device's notifications need
// it); when dialogs were open, the whole request is made again Timing::retryDelayMs later. One
// disconnect runs at a time: a request while the last one still runs waits for that one again. The
// destructor joins a disconnect still running, so it ends before the device is shut down or goes.
class QuitSequence : private juce::Timer
{
public:
    struct Timing
    {
        int disconnectWaitMs = 4000; // the longest a quit waits for the device link to close
        int pollIntervalMs = 20;
        int retryDelayMs = 200;      // the next attempt after dialogs were cancelled
    };

    QuitSequence (ShellDevice& device, std::function<void()> quit);
    QuitSequence (ShellDevice& device, std::function<void()> quit, Timing timing);
    ~QuitSequence() override;

    // A quit request (the menu's Quit, the window's close button, a retry). A request while one is
    // waiting for its disconnect joins it.
    void request();

    bool isDisconnecting() const { return disconnecting; }
    bool isRetryPending() const;
    int getAttempts() const { return attempts; }

    // The retry after dialogs were cancelled.
    class AsyncQuitRetrier : private juce::Timer
    {
    public:
        explicit AsyncQuitRetrier (QuitSequence& owner) : sequence (owner) {}
        void start (int delayMs) { startTimer (delayMs); }
        bool isPending() const { return isTimerRunning(); }

    private:
        void timerCallback() override;
        QuitSequence& sequence;
    };

private:
    void timerCallback() override;
    void finishAttempt();

    ShellDevice& device;
    std::function<void()> quit;
    Timing timing;
    bool disconnecting = false;
    int attempts = 0;
    juce::uint32 deadline = 0;
    std::atomic<bool> disconnectDone { false };
    std::thread disconnectThread;
    std::unique_ptr<AsyncQuitRetrier> retrier;
};
