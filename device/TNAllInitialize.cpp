/*
 * Resets the connected pedal through one queued job and then connects to it again. The entry point
 * claims eventJobActive and queues the work; the flag is freed when the job ends or when the queue
 * refuses it. The job takes the effect job lock, empties the cached patches and effects while
 * listeners are silenced, sends the request and waits for an event. A failure there is an
 * exception caught inside the job, which then settles the device state; success leads on to a
 * reconnect, whose outcome is the job's result.
 */
#include "device/TN.h"

#include "link/CommandTable.h"
#include "link/DebugLog.h"
#include "online/ServerConnection.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

// True means the job was queued, not that the reset is done. When this returns false, refused has
// not been called from here; the queued job calls it if it cannot start.
bool TN::AllInitialize (ContentJobRefused refused)
{
    if (! isConnected())
        return false;
    bool expected = false;
    if (! eventJobActive.compare_exchange_strong (expected, true))
        return false;
    if (! queueJob ("All Initialize", [this, refused = std::move (refused)] { return runAllInitialize (refused); },
                    [this] (bool) { eventJobActive = false; }))
    {
        eventJobActive = false;
        return false;
    }
    return true;
}

bool TN::runAllInitialize (const ContentJobRefused& refused)
{
    if (! isConnected())
        return refuseContentJob (refused, ContentJobRefusal::notConnected); // ejected or lost while the job waited in the queue
    if (! acquireEffectJobLock())
    {
        reportError ("ERROR: All Initialize could not start while the effect list is being changed");
        return refuseContentJob (refused, ContentJobRefusal::effectListBusy);
    }

    // Read before the request, so that a failure can later be told apart from a disconnect that
    // came in between.
    const auto disconnectsBefore = getDisconnectCount();
    bool reset = false;
    try
    {
        raiseConnectionNumber();
        setState (DeviceState::AllInitializing);
        {
            const auto silence = silenceListeners();
            {
                const std::scoped_lock lock (patchMutex);
                patchTable.patches.clear();
                patchTable.editingIndex = 0;
                displayParams.clear();
            }
            installedEffects.clear();
            for (auto& backup : getServer().getCache().findFiles (emulationBackupPrefix))
                backup.deleteFile();

            // Installed before the request goes out, so that a completion arriving early still has
            // an event to signal.
            setJobEvent (std::make_shared<WaitableEvent>());
            executeAndWait (makeRequest (CommandKey::AllInitialize));
            waitForJobEvent ("All Initialize timed out!", static_cast<unsigned int> (timings.completionWaitMs));
        }
        reset = true;
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR in All Initialize: %s", e.what());
    }
    // Reached after success and after a caught exception alike, and before the reconnect starts.
    releaseEffectJobLock();

    if (! reset)
    {
        settleFailedSilencedJob (disconnectsBefore);
        return false;
    }

    // The connection thread connects again from scratch, as when the pedal is plugged in: an eject
    // meanwhile cancels it and holds, and the poll starts no other connect while it runs.
    if (! reconnect())
    {
        if (! shuttingDown.load() && ! disconnectedByUser.load())
        {
            reportError ("ERROR: the pedal could not be connected again after All Initialize");
            setState (DeviceState::Error);
        }
        return false;
    }
    waitForConnectionWork();
    return isConnected();
}

bool TN::refuseContentJob (const ContentJobRefused& refused, ContentJobRefusal why)
{
    if (refused)
        refused (why);
    return false;
}

// Sets Error only if the link stayed up throughout; after a shutdown, eject or disconnect the
// state already reached is kept.
void TN::settleFailedSilencedJob (uint64_t disconnectsBefore)
{
    if (! shuttingDown.load() && ! disconnectedByUser.load() && getDisconnectCount() == disconnectsBefore)
        setState (DeviceState::Error);
    else
        stateChanged();
}

// Waits in slices so that a cancel is noticed between them: with ms 1000 and a step of 300 the
// waits are about 300, 300, 300 and 100. A timeout is reported and thrown, a cancel only thrown.
void TN::waitForJobEvent (const std::string& message, unsigned int ms)
{
    const auto event = getJobEvent();
    if (event == nullptr)
    {
        reportError (message);
        throw std::runtime_error (message);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
    const auto step = std::max (1, timings.completionPollMs);
    for (;;)
    {
        const auto now = getState();
        if (shuttingDown.load() || disconnectedByUser.load() || now == DeviceState::Disconnected || now == DeviceState::Offline)
            throw std::runtime_error ("Cancelled: " + message);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        // A false result from wait ends the job as completed; true means this slice ran out.
        if (! event->wait (static_cast<int> (std::min<long long> (left, step))))
            return;
    }
    reportError (message);
    throw std::runtime_error (message);
}
