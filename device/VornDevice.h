#pragma once

#include "device/DeviceState.h"
#include "device/DeviceTimings.h"
#include "link/CommandDelegate.h"
#include "link/CommandManager.h"
#include "link/ErrorReporter.h"
#include "link/MidiManager.h"
#include "link/MidiPortBackend.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The connection to one pedal: its MIDI manager, its command manager, the connection state and the
// presence poll. Every presencePollMs (on the message thread) the poll asks whether the pedal's
// ports are there; when that differs from being connected, one connection thread of its own
// connects (after connectDelayMs) or disconnects. The device model derives from it and overrides
// Connect with the whole handshake, which starts at once: the wait before connecting is done here,
// where an eject can cut it short.
//
// Sound rules kept here:
// - Only one connection thread runs at a time, and the poll starts none while the state is Loading,
//   UpgradingFx, AllInitializing or Unloading.
// - A Disconnect (the user's eject) during the wait before connecting, or during the handshake,
//   cancels that connect: the state ends Disconnected and stays so until the pedal is unplugged or
//   clearErrors is called. On the connection thread, executeAndWait refuses further commands of a
//   cancelled connect, so the handshake ends at once.
// - Shutdown (and the destructor) joins the connection thread and then shuts the command engine
//   down: from then on every request ends with Error at once, unsent, so nothing waits for the pedal.
//   A derived class calls Shutdown in its destructor, before its own members go.
class VornDevice : public ErrorReporter,
                   public juce::Timer,
                   public CommandDelegate
{
public:
    // On the system's ports, or on the given ones (null: the system's).
    explicit VornDevice (std::vector<std::string> portNameFragments);
    VornDevice (std::vector<std::string> portNameFragments, std::shared_ptr<MidiPortBackend> ports,
                DeviceTimings timings = {});
    ~VornDevice() override;

    VornDevice (const VornDevice&) = delete;
    VornDevice& operator= (const VornDevice&) = delete;

    // Registers the command manager for the incoming messages and runs the first poll on the message
    // thread.
    virtual void Initialize();
    // Stops the poll, disconnects, waits for the connection thread and unregisters. Called once.
    virtual void Shutdown();
    // Empties the error list and forgets the user's disconnect, so that the next poll connects again.
    virtual void clearErrors();
    // Opens the ports (state Loading); the completion is the handshake's business. Throws
    // "Error connecting: already connected!" when connected.
    virtual void Connect (std::function<void (bool)> completion);
    // Closes the ports, state Disconnected, aborts the command in progress; the poll then leaves the
    // pedal alone until it is unplugged.
    virtual void Disconnect();
    virtual DeviceState getState() const;
    virtual bool isConnected() const;
    void timerCallback() override;
    void sendMidiMessage (juce::MidiMessage& message) override;
    // Dumps the error lists of the connection, the MIDI manager and the command manager.
    virtual void logErrors();
    virtual void setState (DeviceState newState);
    // How many Disconnects (ejects, unplugging) there have been.
    uint64_t getDisconnectCount() const { return disconnectCount.load(); }
    // Puts the state back to newState only while it is still expected and no Disconnect came since
    // disconnectCount was read, then tells the listeners as setState does; whether it did. A
    // Disconnect that begins meanwhile sets its own state after this one.
    bool restoreState (DeviceState expected, DeviceState newState, uint64_t disconnectsBefore);
    // Connects again on the connection thread, as when the pedal appears: the wait before
    // connecting, Connect, and the completion's state (Connected, Error, or Disconnected when the
    // user ejected meanwhile). False when it cannot start: shut down, ejected, or the connection
    // thread still at work.
    bool reconnect();
    // Waits until the connection thread has ended its work, or the shut-down has begun.
    void waitForConnectionWork();

    // Queues a copy of the request unless the state is Offline (then it is dropped: its result
    // stays unset). Errors of the command manager pass through.
    void enqueue (const CommandRequest& request);
    // Runs the request and waits for it, whatever the state; throws as the command manager does.
    std::shared_ptr<const Command> executeAndWait (const CommandRequest& request);

    CommandManager& getCommandManager() noexcept { return commandManager; }
    MidiManager& getMidiManager() noexcept { return midiManager; }
    const DeviceTimings& getTimings() const noexcept { return timings; }
    bool isConnectionWorkRunning() const noexcept { return connectionWorkRunning; }
    // On the connection thread: the connect in progress was cancelled by a Disconnect or the
    // shut-down, and the handshake should stop.
    bool isConnectCancelled() const;

protected:
    // Tells the listeners that the state changed (setState's notification); nothing here.
    virtual void stateChanged() {}

    const DeviceTimings timings;
    std::atomic<DeviceState> state { DeviceState::Offline };
    CommandManager commandManager;
    MidiManager midiManager;
    std::atomic<bool> shuttingDown { false };
    std::atomic<bool> disconnectedByUser { false };
    std::atomic<bool> devicePresent { false };

private:
    bool startConnectionWork (bool present);
    void runConnectionWork (bool present);
    bool waitBeforeConnecting();
    void connectionFinished (bool ok);
    void restartPoll();
    void stopConnection (bool callOverriddenDisconnect);

    // Guards the attempt bookkeeping and the connection thread object.
    mutable std::mutex connectionMutex;
    std::condition_variable cancelled;
    std::condition_variable connectionWorkEnded;
    std::atomic<uint64_t> disconnectCount { 0 };
    std::atomic<uint64_t> attemptStartCount { 0 };
    std::atomic<bool> attemptActive { false };
    std::atomic<bool> completionCalled { false };
    std::atomic<bool> connectionWorkRunning { false };
    bool stopped = false;
    std::thread connectionThread;
};
