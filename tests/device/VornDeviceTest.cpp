#include "device/VornDevice.h"

#include "link/DebugLog.h"
#include "sim/PedalMessages.h"
#include "support/DeviceFixtures.h"
#include "support/PedalExpectations.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace
{
    using namespace testing_support;
    using State = DeviceState;

    struct VornDeviceTest : ::testing::Test
    {
        // Must stay above the pedal: members are initialised in declaration order, and the pedal
        // is built from this pointer. GoogleTest creates a new fixture for each test, so no port
        // state carries over.
        std::shared_ptr<InMemoryMidiBackend> ports = std::make_shared<InMemoryMidiBackend>();
        SimulatedPedal pedal { ports };

        void SetUp() override { failOnUnexpectedMessages (pedal); }
    };

    bool contains (const std::vector<State>& states, State state)
    {
        return std::find (states.begin(), states.end(), state) != states.end();
    }
}

TEST_F (VornDeviceTest, PlugsInRunsACommandThroughTheEngineAndUnplugs)
{
    HandshakeDevice device (ports);
    device.Initialize();
    // Nothing is plugged in yet; at ten polls per 100 ms this covers about five of them, and none
    // may start a connect.
    runFor (50);
    EXPECT_EQ (device.getState(), State::Offline);
    EXPECT_EQ (device.connectCalls, 0);

    pedal.plug();
    ASSERT_TRUE (runUntilState (device, State::Connected)) << device.lastHandshakeError();
    EXPECT_EQ (device.deviceId, SimulatedPedal::vornRSeriesDeviceId) << "the identity reply reached the handshake";
    EXPECT_TRUE (device.getMidiManager().isOpen());
    EXPECT_EQ (device.notifiedStates(), (std::vector<State> { State::Loading, State::Connected }));
    // Has to stop the test on failure, because the next line indexes the first message and an
    // empty list has none.
    ASSERT_EQ (pedal.getReceivedCount(), 1u);
    EXPECT_EQ (PedalMessages::describe (pedal.getReceivedMessages()[0]), "F0 7E 00 06 01 F7");

    // Unplugged: Unloading without a notification, then Disconnected with one; no eject remembered.
    pedal.unplug();
    ASSERT_TRUE (runUntilState (device, State::Disconnected));
    EXPECT_EQ (device.disconnectStates(), (std::vector<State> { State::Unloading }));
    // The list is cumulative: the two entries from connecting stay in front, and the unplug adds
    // just one.
    EXPECT_EQ (device.notifiedStates(), (std::vector<State> { State::Loading, State::Connected, State::Disconnected }));
    EXPECT_FALSE (device.getMidiManager().isOpen());

    // Plugged in again, it reconnects.
    pedal.plug();
    ASSERT_TRUE (runUntilState (device, State::Connected));
    EXPECT_EQ (device.connectCalls, 2);
}

TEST_F (VornDeviceTest, ThePollConnectsFromEveryRestingStateAndStartsNothingFromTheBusyOnes)
{
    struct Case
    {
        State before;
        bool connects;
    };
    const std::vector<Case> cases {
        { State::Offline, true },      { State::Disconnected, true }, { State::Error, true },
        { State::Loading, false },     { State::UpgradingFx, false }, { State::AllInitializing, false },
        { State::Unloading, false },
    };

    pedal.plug();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (deviceStateName (c.before));
        HandshakeDevice device (ports);
        // Set before Initialize, so that the first poll already finds the state under test.
        device.setState (c.before);
        device.Initialize();

        if (c.connects)
        {
            ASSERT_TRUE (runUntilState (device, State::Connected)) << device.lastHandshakeError();
        }
        else
        {
            // That nothing happens cannot be waited for, so a fixed span of polls has to pass
            // before the state is compared.
            runFor (100); // ten polls
            EXPECT_EQ (device.getState(), c.before);
        }
        // The device is new in each round, so its counter starts from zero while the pedal stays
        // plugged in throughout.
        EXPECT_EQ (device.connectCalls, c.connects ? 1 : 0);
    }
}

TEST_F (VornDeviceTest, AnEjectSticksUntilTheUnplugOrUntilTheErrorsAreCleared)
{
    pedal.plug();
    HandshakeDevice device (ports);
    device.Initialize();
    ASSERT_TRUE (runUntilState (device, State::Connected));

    device.Disconnect();
    // Disconnected is a state the poll normally connects from, so the state alone does not hold it
    // back here; the device has to remember the eject as well.
    runFor (100);
    EXPECT_EQ (device.getState(), State::Disconnected);
    EXPECT_EQ (device.connectCalls, 1) << "no reconnect while the pedal stays plugged in";

    // The user's reload: errors cleared, the next poll connects again.
    device.clearErrors();
    ASSERT_TRUE (runUntilState (device, State::Connected));
    EXPECT_EQ (device.connectCalls, 2);

    // Ejected and unplugged: Offline, and a new plug connects.
    device.Disconnect();
    pedal.unplug();
    // After an eject the unplug leads to Offline, whereas an unplug from Connected ends in
    // Disconnected.
    ASSERT_TRUE (runUntilState (device, State::Offline));
    pedal.plug();
    ASSERT_TRUE (runUntilState (device, State::Connected));
    // Three in total: the first plug, the poll after the errors were cleared, and the new plug.
    EXPECT_EQ (device.connectCalls, 3);
}

TEST_F (VornDeviceTest, AnEjectDuringTheWaitBeforeConnectingIsNotLost)
{
    auto timings = fastDeviceTimings();
    timings.connectDelayMs = 4 * ampleWaitMs; // only the eject ends the wait within the test
    HandshakeDevice device (ports, timings);
    pedal.plug();
    device.Initialize(); // the first poll starts the connection thread, which waits
    // No message loop has run since Initialize, so the thread must already have been started
    // inside that call.
    ASSERT_TRUE (device.isConnectionWorkRunning());

    device.Disconnect();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! device.isConnectionWorkRunning(); })) << "the eject ends the wait";
    runFor (100); // ten polls
    // The counter covers calls to connect, not started threads: the thread did run, but ended
    // during its wait.
    EXPECT_EQ (device.connectCalls, 0);
    EXPECT_EQ (device.getState(), State::Disconnected);
    EXPECT_EQ (pedal.getReceivedCount(), 0u);

    pedal.unplug();
    ASSERT_TRUE (runUntilState (device, State::Offline));
}

TEST_F (VornDeviceTest, AnEjectDuringTheHandshakeEndsDisconnectedNotInError)
{
    HandshakeDevice device (ports);
    // Held before Initialize, otherwise the handshake could finish before the eject below.
    device.holdHandshake();
    pedal.plug();
    device.Initialize();
    // Without this the eject could land in the delay before connecting, which is the case of the
    // previous test.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return device.isHandshakeWaiting(); }));

    // Eject first, release second: the other order would let the handshake complete and connect
    // before the eject arrives.
    device.Disconnect();
    device.releaseHandshake();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! device.isConnectionWorkRunning(); }));
    // Gives notifications still queued on the message loop time to arrive, so that a late Error or
    // Connected would show up in the list.
    runFor (50);
    EXPECT_EQ (device.getState(), State::Disconnected);
    EXPECT_FALSE (contains (device.notifiedStates(), State::Error));
    EXPECT_FALSE (contains (device.notifiedStates(), State::Connected));
    EXPECT_EQ (device.lastHandshakeError(), "ERROR executing command : connecting cancelled");
    EXPECT_EQ (pedal.getReceivedCount(), 0u) << "the cancelled handshake sent nothing";
    EXPECT_EQ (device.connectCalls, 1);
}

TEST_F (VornDeviceTest, NeverASecondConnectWhileOneRuns)
{
    HandshakeDevice device (ports);
    device.holdHandshake();
    pedal.plug();
    device.Initialize();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return device.isHandshakeWaiting(); }));

    // These direct calls run on the test's own thread, in addition to the timer's polls during the
    // 100 ms that follow.
    for (int i = 0; i < 5; ++i)
        device.timerCallback(); // polls forced while the handshake runs
    runFor (100);
    EXPECT_EQ (device.connectCalls, 1);

    device.releaseHandshake();
    ASSERT_TRUE (runUntilState (device, State::Connected));
    runFor (50);
    EXPECT_EQ (device.connectCalls, 1);
}

TEST_F (VornDeviceTest, AFailedHandshakeEndsInErrorAndIsRetried)
{
    // The fault and the shortened handshake both cover one attempt: the first request gets no
    // reply, and the retry runs under normal conditions.
    pedal.setFault ({ .kind = PedalFaultKind::noReply, .requestTemplate = SysExTemplate::IdentityRequest, .times = 1 });
    pedal.plug();
    HandshakeDevice device (ports);
    device.shortenNextHandshakes (1, 1000);
    device.Initialize();

    // Error has to be seen first, since the poll leaves it again by itself: it is one of the
    // states it connects from.
    ASSERT_TRUE (runUntilState (device, State::Error));
    EXPECT_EQ (device.lastHandshakeError(), "ERROR executing command : Identity - Timeout");
    ASSERT_TRUE (runUntilState (device, State::Connected)) << "the next poll tries again";
    EXPECT_EQ (device.connectCalls, 2);
}

TEST_F (VornDeviceTest, EnqueueWhileOfflineSendsNothingAndConnectWhileConnectedThrows)
{
    pedal.plug();
    HandshakeDevice device (ports);
    device.Initialize();
    ASSERT_TRUE (runUntilState (device, State::Connected));
    ASSERT_EQ (pedal.getReceivedCount(), 1u);

    // EXPECT_THROW checks just the exception type, so the inner catch compares the text and
    // rethrows the same exception for the outer check.
    EXPECT_THROW (
        {
            try
            {
                // The qualified name bypasses virtual dispatch, so the base class's own check runs
                // and not an override in the test device.
                device.VornDevice::Connect ({});
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ (e.what(), "Error connecting: already connected!");
                throw;
            }
        },
        std::runtime_error);
    // The refused call is recorded as the last error but must not disturb the running connection.
    EXPECT_EQ (device.getState(), State::Connected);
    EXPECT_EQ (device.getLastError(), "Error connecting: already connected!");

    // With the ports still open, Offline keeps a queued request from going out at all (the poll is
    // stopped, or it would reconnect; the connection thread restarts it after setting the state, so
    // it is stopped once that thread is done).
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! device.isConnectionWorkRunning(); }));
    device.stopTimer();
    device.setState (State::Offline);
    const auto dropped = identityRequest (100);
    device.enqueue (dropped);
    runFor (100);
    // Still the one message from the handshake counted above, so the dropped request added
    // nothing.
    EXPECT_EQ (pedal.getReceivedCount(), 1u);
    EXPECT_FALSE (dropped.result->get().has_value()) << "its result is never set";

    // Unknown commands still throw.
    CommandRequest unknown;
    unknown.code = 0x7777;
    // Connected again, so that the dropping of requests while Offline cannot decide the outcome.
    device.setState (State::Connected);
    EXPECT_THROW (device.enqueue (unknown), std::runtime_error);
}

TEST_F (VornDeviceTest, ExecuteAndWaitWithoutAPedalTimesOut)
{
    HandshakeDevice device (ports);
    device.Initialize();
    EXPECT_EQ (device.getState(), State::Offline);
    try
    {
        device.executeAndWait (identityRequest (100));
        // Reached when the call returns normally, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE() << "no pedal answered";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "ERROR executing command : Identity - Timeout");
    }
}

TEST_F (VornDeviceTest, ShutdownWhileTheConnectWaitsForTheMessageThreadReturns)
{
    auto timings = fastDeviceTimings();
    timings.connectDelayMs = 0;
    pedal.plug();
    HandshakeDevice device (ports, timings);
    device.Initialize(); // the connection thread now waits for this (the message) thread to open the ports

    const auto start = std::chrono::steady_clock::now();
    // This call blocks the message thread the connection thread is waiting for, so Shutdown has to
    // end that wait itself; if it just joined the thread, both would wait for each other.
    device.Shutdown();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));
    EXPECT_FALSE (device.isConnectionWorkRunning());
    EXPECT_FALSE (device.getMidiManager().isOpen());

    // Once shut down, the poll and the completion change nothing.
    device.timerCallback();
    runFor (50);
    EXPECT_FALSE (device.isConnectionWorkRunning());
}

TEST_F (VornDeviceTest, OnceShutDownARequestEndsAtOnceInsteadOfWaitingForAReplyThatCannotCome)
{
    // A job or a late reply may still ask the pedal while the device model goes at the end of the
    // process; the closed ports would drop the request, and the wait for its reply hold the exit.
    pedal.plug();
    HandshakeDevice device (ports);
    device.Initialize();
    ASSERT_TRUE (runUntilState (device, State::Connected)) << device.lastHandshakeError();
    device.Shutdown();

    try
    {
        device.executeAndWait (identityRequest (ampleWaitMs));
        ADD_FAILURE() << "a request after the shut-down was answered";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "ERROR executing command : Identity - Error");
    }
}

TEST_F (VornDeviceTest, LogsTheThreeErrorListsUnderTheirNames)
{
    std::vector<std::string> lines;
    const auto previous = setDebugLogSink ([&lines] (const std::string& line) { lines.push_back (line); });
    {
        // The inner scope destroys the device while the sink is still in place; lines it logs on
        // the way out are captured too.
        HandshakeDevice device (ports);
        device.reportError ("first");
        device.logErrors();
    }
    // The sink holds a reference to the local lines, so it must be replaced before the test
    // returns.
    setDebugLogSink (previous);

    // The first entry comes from reportError, which logs at once; the other four come from
    // logErrors, where an empty list takes a single line.
    const std::vector<std::string> expected { "first", "Vorn Device errors:", "\t0: first", "Midi Manager: no errors",
                                              "Command Manager: no errors" };
    ASSERT_GE (lines.size(), expected.size());
    // Looks for the five lines as one unbroken run, so other output before or after them does no
    // harm.
    EXPECT_TRUE (std::search (lines.begin(), lines.end(), expected.begin(), expected.end()) != lines.end())
        << ::testing::PrintToString (lines);
}
