/*
 * Runs a quit as a chain of timer callbacks, so the message thread does not block between the
 * steps. request starts the disconnect on a worker thread and a polling timer; timerCallback waits
 * for the worker's flag or the deadline, then finishAttempt either calls the quit function or
 * cancels the dialogs and has the retrier call request again. Of the members, the worker touches
 * only the device and the atomic disconnectDone; the rest belongs to the message thread.
 */
#include "app/QuitSequence.h"

#include "link/DebugLog.h"

#include <pthread.h>
#include <thread>

QuitSequence::QuitSequence (ShellDevice& model, std::function<void()> quitFunction)
    : QuitSequence (model, std::move (quitFunction), Timing {})
{
}

QuitSequence::QuitSequence (ShellDevice& model, std::function<void()> quitFunction, Timing quitTiming)
    : device (model), quit (std::move (quitFunction)), timing (quitTiming)
{
}

QuitSequence::~QuitSequence()
{
    // Both timers go first, so that no further attempt can start while the disconnect is joined.
    stopTimer();
    retrier.reset();

    // The device's own time-outs bound a disconnect; it ends before whatever comes next uses the
    // device (its shut-down, or its destruction at exit).
    if (disconnectThread.joinable())
        disconnectThread.join();
}

bool QuitSequence::isRetryPending() const
{
    return retrier != nullptr && retrier->isPending();
}

void QuitSequence::request()
{
    if (disconnecting)
        return;

    ++attempts;
    disconnecting = true;
    deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timing.disconnectWaitMs);

    // A disconnect of an earlier attempt that is still running is waited for again instead.
    const bool stillRunning = disconnectThread.joinable() && ! disconnectDone.load();
    if (! stillRunning)
    {
        // A thread that has ended stays joinable until it is joined, and assigning over a joinable
        // std::thread ends the process.
        if (disconnectThread.joinable())
            disconnectThread.join(); // it has ended
        // Cleared before the thread starts; otherwise the first poll could take the previous
        // attempt's result for this one's.
        disconnectDone = false;
        disconnectThread = std::thread ([this]
                                        {
                                            try
                                            {
                                                device.disconnect();
                                            }
                                            catch (const std::exception& e)
                                            {
                                                debugLog ("Disconnect at quit failed: %s\n", e.what());
                                            }
                                            // Reached after a caught exception too, so a failed
                                            // disconnect lets the quit go on at the next poll
                                            // instead of at the deadline.
                                            disconnectDone = true;
                                        });
        ::pthread_setname_np (disconnectThread.native_handle(), "Quit disconnect");
    }

    startTimer (timing.pollIntervalMs);
}

void QuitSequence::timerCallback()
{
    const auto done = disconnectDone.load();
    if (! done && juce::Time::getMillisecondCounter() < deadline)
        return;

    if (! done)
        debugLog ("Quit: the device did not disconnect in time\n");

    stopTimer();
    // Cleared before finishAttempt, since request returns at once while it is set and the retry
    // would be lost.
    disconnecting = false;
    finishAttempt();
}

void QuitSequence::finishAttempt()
{
    auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
    const auto open = modal != nullptr ? modal->getNumModalComponents() : 0;
    if (open > 0)
    {
        // The quit function is not called in this attempt; the retry repeats the disconnect and
        // counts the modal components again, until none is open.
        modal->cancelAllModalComponents();
        if (retrier == nullptr)
            retrier = std::make_unique<AsyncQuitRetrier> (*this);
        retrier->start (timing.retryDelayMs);
        return;
    }

    if (quit)
        quit();
}

void QuitSequence::AsyncQuitRetrier::timerCallback()
{
    // A JUCE timer repeats until it is stopped, and one retry is wanted for each start.
    stopTimer();
    sequence.request();
}
