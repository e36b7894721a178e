#include "device/VornDevice.h"

#include "link/DebugLog.h"
#include "link/MessageThreadCall.h"

#include <chrono>
#include <stdexcept>

namespace
{
    // The device whose connection thread this is, if any.
    thread_local const VornDevice* connectingDevice = nullptr;

    // Error and Disconnected are not among these, so a pedal that is still present after a failed
    // connect is tried again at the next poll.
    bool startsNothing (DeviceState state)
    {
        return state == DeviceState::Loading || state == DeviceState::UpgradingFx
            || state == DeviceState::AllInitializing || state == DeviceState::Unloading;
    }
}

VornDevice::VornDevice (std::vector<std::string> portNameFragments)
    : VornDevice (std::move (portNameFragments), nullptr)
{
}

VornDevice::VornDevice (std::vector<std::string> portNameFragments, std::shared_ptr<MidiPortBackend> ports,
                        DeviceTimings deviceTimings)
    : timings (deviceTimings),
      commandManager (timings.link),
      midiManager (std::move (portNameFragments), std::move (ports))
{
    // The manager reports to this object until stopConnection removes it.
    commandManager.addListener (this);
}

VornDevice::~VornDevice()
{
    // Does nothing after an earlier Shutdown. Otherwise it must use the base Disconnect, since the
    // derived part is already destroyed.
    stopConnection (false);
}

void VornDevice::Initialize()
{
    // Registered before the first poll, which can already start a connect.
    midiManager.addListener (&commandManager);
    const auto firstPoll = callOnMessageThread ([this] { timerCallback(); }, MidiManager::messageThreadWaitMs);
    if (firstPoll != MessageThreadCallResult::done)
        startTimer (1); // the message thread is held up: poll as soon as it gets to it
}

void VornDevice::Shutdown()
{
    stopConnection (true);
}

void VornDevice::stopConnection (bool callOverriddenDisconnect)
{
    std::thread connection;
    {
        const std::scoped_lock lock (connectionMutex);
        if (stopped)
            return;
        stopped = true;
        shuttingDown = true;
        connection = std::move (connectionThread);
    }
    cancelled.notify_all();
    connectionWorkEnded.notify_all();
    stopTimer();

    if (callOverriddenDisconnect)
        Disconnect();
    else
        VornDevice::Disconnect();

    if (connection.joinable())
    {
        if (connection.get_id() == std::this_thread::get_id())
            connection.detach(); // shut down from its own connection thread: it ends right after
        else
            connection.join();
    }

    // The ports are closed for good: a request that a job or a late reply still makes would wait
    // out its time-out for an answer that cannot come (and hold the end of the process).
    commandManager.shutdown();
    midiManager.removeListener (&commandManager);
    commandManager.removeListener (this);
}

void VornDevice::clearErrors()
{
    ErrorReporter::clearErrors();
    disconnectedByUser = false;
}

void VornDevice::Connect (std::function<void (bool)>)
{
    {
        // The check and the clearing share the lock with Disconnect. An eject before this point
        // makes Connect throw; one after it sets disconnectedByUser again, so it is not lost.
        // Outside an attempt, a direct call skips the check.
        const std::scoped_lock lock (connectionMutex);
        if (attemptActive && (shuttingDown || disconnectCount != attemptStartCount))
            throw std::runtime_error ("Connecting cancelled: the pedal was disconnected");
        disconnectedByUser = false;
    }

    if (isConnected())
    {
        const std::string text = "Error connecting: already connected!";
        reportError (text);
        throw std::runtime_error (text);
    }

    ErrorReporter::clearErrors();
    setState (DeviceState::Loading);
    // A failure to open is only logged: the first command then times out.
    midiManager.connect ([this] { return isConnectCancelled(); });
}

void VornDevice::Disconnect()
{
    {
        // The count tells a running attempt that it is cancelled; the flag keeps the poll from
        // starting a new one.
        const std::scoped_lock lock (connectionMutex);
        disconnectedByUser = true;
        ++disconnectCount;
    }
    cancelled.notify_all();

    midiManager.disconnect();
    setState (DeviceState::Disconnected);
    // Aborted last, so that a thread woken by it finds the ports closed and the new state already
    // set.
    commandManager.abortCurrent();
}

DeviceState VornDevice::getState() const
{
    return state.load();
}

bool VornDevice::isConnected() const
{
    return getState() == DeviceState::Connected;
}

void VornDevice::setState (DeviceState newState)
{
    state.store (newState);
}

// For example, the caller read a count of 4 and an eject has made it 5: the state is left alone
// and the result is false.
bool VornDevice::restoreState (DeviceState expected, DeviceState newState, uint64_t disconnectsBefore)
{
    {
        // A Disconnect counts itself under this lock before it sets its state.
        const std::scoped_lock lock (connectionMutex);
        if (shuttingDown || disconnectCount != disconnectsBefore || ! state.compare_exchange_strong (expected, newState))
            return false;
    }
    // Called without the lock, because a listener that calls Disconnect would need the same mutex.
    stateChanged();
    return true;
}

void VornDevice::timerCallback()
{
    // Each poll is a single shot: whichever path is taken must arrange the next one, so two polls
    // do not overlap.
    stopTimer();
    if (shuttingDown)
        return;

    if (connectionWorkRunning)
    {
        restartPoll(); // the connection thread is still at work; it restarts the poll itself too
        return;
    }

    const bool present = midiManager.isDevicePresent();
    // The previous value is needed to notice the moment of unplugging, which a single look at the
    // ports cannot show.
    const bool previous = devicePresent.exchange (present);

    if (disconnectedByUser)
    {
        // An eject holds until the pedal is seen to go from present to absent. Then the flag is
        // cleared, and the next time the pedal appears it is connected as usual.
        if (! present && previous)
        {
            setState (DeviceState::Offline);
            disconnectedByUser = false;
        }
        restartPoll();
        return;
    }

    if (isConnected() != present && ! startsNothing (getState()))
    {
        // Not connected but present starts a connect; connected but absent starts a disconnect.
        // The poll is not restarted here, as the connection work does that.
        startConnectionWork (present);
        return;
    }

    restartPoll();
}

bool VornDevice::reconnect()
{
    return startConnectionWork (true);
}

// Must not be called on the connection thread: the flag is cleared only after its work returns, so
// it would wait for itself until the shut-down.
void VornDevice::waitForConnectionWork()
{
    std::unique_lock lock (connectionMutex);
    connectionWorkEnded.wait (lock, [this] { return ! connectionWorkRunning || shuttingDown; });
}

bool VornDevice::startConnectionWork (bool present)
{
    std::thread finished;
    try
    {
        const std::scoped_lock lock (connectionMutex);
        if (shuttingDown)
            return false;
        if (connectionWorkRunning || (present && disconnectedByUser))
        {
            restartPoll(); // at work already, or ejected since the poll looked: no connect
            return false;
        }
        finished = std::move (connectionThread); // ended: it cleared connectionWorkRunning as its last step
        connectionWorkRunning = true;
        if (present)
        {
            // The attempt begins here, so that a Disconnect from now on cancels it.
            attemptStartCount = disconnectCount.load();
            attemptActive = true;
            completionCalled = false;
        }
        connectionThread = std::thread ([this, present]
        {
            juce::Thread::setCurrentThreadName ("Device connect");
            connectingDevice = this;
            runConnectionWork (present);
            connectingDevice = nullptr;
            {
                // Cleared under the lock so that a waiter cannot check the flag, miss the
                // notification and then sleep on.
                const std::scoped_lock ended (connectionMutex);
                connectionWorkRunning = false;
            }
            connectionWorkEnded.notify_all();
        });
    }
    catch (const std::system_error& e)
    {
        connectionWorkRunning = false;
        attemptActive = false;
        reportError (std::string ("Error starting the connection thread: ") + e.what());
        restartPoll();
        return false;
    }

    // The old thread has at most its notification left to run, so this wait is short.
    if (finished.joinable())
        finished.join();
    return true;
}

void VornDevice::runConnectionWork (bool present)
{
    if (! present)
    {
        state.store (DeviceState::Unloading); // silently: the disconnect that follows notifies
        Disconnect();
        // Disconnect marks every call as an eject, but here the pedal was unplugged. Without this,
        // plugging it in again would not connect.
        disconnectedByUser = false;
        restartPoll();
        return;
    }

    if (waitBeforeConnecting())
    {
        try
        {
            debugLog ("Connecting to the pedal");
            // Connect is virtual, so this runs the derived handshake. Its completion may restart
            // the poll while this thread is still at work; that poll sees connectionWorkRunning
            // and just waits another round.
            Connect ([this] (bool ok) { connectionFinished (ok); });
        }
        catch (const std::exception& e)
        {
            debugLog ("ERROR connecting: %s", e.what());
        }
    }

    attemptActive = false;
    if (! completionCalled)
        restartPoll(); // no completion came (cancelled, failed to start, or a Connect without one)
}

bool VornDevice::waitBeforeConnecting()
{
    std::unique_lock lock (connectionMutex);
    // The wait gives the result of its condition: false when the delay ran out, which means go on
    // and connect. An eject that moves the count from 2 to 3 ends it at once with true. The mutex
    // is free meanwhile, so Disconnect can get in.
    const bool wasCancelled = cancelled.wait_for (lock, std::chrono::milliseconds (timings.connectDelayMs), [this]
    {
        return shuttingDown || disconnectCount != attemptStartCount;
    });
    return ! wasCancelled;
}

void VornDevice::connectionFinished (bool ok)
{
    // Noted before the shut-down check, so that runConnectionWork knows the completion has come.
    completionCalled = true;
    if (shuttingDown)
        return;

    if (isConnectCancelled())
        setState (DeviceState::Disconnected); // the user's eject during the handshake holds
    else
        setState (ok ? DeviceState::Connected : DeviceState::Error);
    restartPoll();
}

bool VornDevice::isConnectCancelled() const
{
    // Compares counts rather than reading disconnectedByUser, which Connect and clearErrors reset.
    // With no attempt active it is false, so an old eject does not block later commands.
    return attemptActive && (shuttingDown || disconnectCount != attemptStartCount);
}

void VornDevice::restartPoll()
{
    if (! shuttingDown)
        startTimer (timings.presencePollMs);
}

void VornDevice::sendMidiMessage (juce::MidiMessage& message)
{
    midiManager.sendMessage (message);
}

void VornDevice::logErrors()
{
    dumpErrors ("Vorn Device");
    midiManager.dumpErrors ("Midi Manager");
    commandManager.dumpErrors ("Command Manager");
}

void VornDevice::enqueue (const CommandRequest& request)
{
    if (getState() == DeviceState::Offline)
        return;
    commandManager.enqueue (request);
}

std::shared_ptr<const Command> VornDevice::executeAndWait (const CommandRequest& request)
{
    // Only the connecting thread of this very device is refused; commands from other threads, or
    // for another device, go on to the manager.
    if (connectingDevice == this && isConnectCancelled())
        throw std::runtime_error ("ERROR executing command : connecting cancelled");
    return commandManager.executeAndWait (request);
}
