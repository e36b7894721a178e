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
    stopTimer();
    retrier.reset();

    // A disconnect still running has its own thread and only uses the device, which outlives it;
    // give it the same bounded time as a quit before the process moves on.
    if (disconnectDone != nullptr)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timing.disconnectWaitMs);
        while (! disconnectDone->load() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (timing.pollIntervalMs);
    }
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

    auto done = std::make_shared<std::atomic<bool>> (false);
    disconnectDone = done;
    std::thread worker ([&model = device, done]
                        {
                            try
                            {
                                model.disconnect();
                            }
                            catch (const std::exception& e)
                            {
                                debugLog ("Disconnect at quit failed: %s\n", e.what());
                            }
                            done->store (true);
                        });
    ::pthread_setname_np (worker.native_handle(), "Quit disconnect");
    worker.detach(); // waited for through `done`, never longer than the bound

    startTimer (timing.pollIntervalMs);
}

void QuitSequence::timerCallback()
{
    const auto done = disconnectDone != nullptr && disconnectDone->load();
    if (! done && juce::Time::getMillisecondCounter() < deadline)
        return;

    if (! done)
        debugLog ("Quit: the device did not disconnect in time\n");

    stopTimer();
    disconnecting = false;
    finishAttempt();
}

void QuitSequence::finishAttempt()
{
    auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
    const auto open = modal != nullptr ? modal->getNumModalComponents() : 0;
    if (open > 0)
    {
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
    stopTimer();
    sequence.request();
}
