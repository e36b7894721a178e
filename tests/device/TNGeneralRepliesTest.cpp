/*
 * Checks that what a simulated pedal sends ends up in a TN model's fields, its log and the
 * notifications its listeners get. For replies, run() issues one command and waits for it, after
 * which the fields can be read directly; data the pedal should answer with has to be set before
 * that. The tuner and status tests go the other way: the pedal speaks unasked, so they have to
 * wait until its messages were handled.
 */
#include "device/TN.h"
#include "link/CommandTable.h"
#include "sim/PedalMessages.h"
#include "support/DeviceModelFixture.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/PedalExpectations.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    using testing_support::DeviceModelRig;
    using testing_support::LogCapture;
    using testing_support::RecordingDelegate;
    using Strings = std::vector<std::string>;

    struct GeneralRepliesTest : ::testing::Test
    {
        GeneralRepliesTest()
        {
            testing_support::failOnUnexpectedMessages (rig.pedal);
            model.addListener (&listener);
        }

        ~GeneralRepliesTest() override { model.removeListener (&listener); }

        void run (uint64_t key)
        {
            CommandRequest request;
            request.code = key;
            model.executeAndWait (request);
        }

        // Declared before model, which is bound to the TN inside it. The destructor's body runs
        // while all members still exist, so the listener is taken off the model before either is
        // destroyed.
        DeviceModelRig rig;
        TN& model = *rig.model;
        RecordingDelegate listener;
    };

    std::array<uint8_t, 64> levelPattern (uint8_t seed)
    {
        std::array<uint8_t, 64> levels {};
        // The mask wraps the value at 256, so the levels vary over the array: with seed 7,
        // levels[0] is 3, levels[1] is 10, levels[36] is 255 and levels[37] is 262 - 256 = 6.
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = static_cast<uint8_t> ((i * seed + 3) & 0xFF);
        return levels;
    }
}

TEST_F (GeneralRepliesTest, TheIdentityReplySetsTheModelAndTellsTheListenersAtOnce)
{
    LogCapture log;
    run (CommandKey::Identity);

    EXPECT_EQ (model.deviceId.load(), SimulatedPedal::vornRSeriesDeviceId);
    EXPECT_EQ (model.firmwareVersion, "1.10");
    EXPECT_TRUE (log.contains ("Firmware version: 1.10 | Device ID: 6E000800"));
    // Told on the model's broadcast thread, never the MIDI input thread, and before the request's
    // wait ended.
    ASSERT_EQ (listener.names(), (Strings { "modelVersionReceived" }));
    EXPECT_NE (listener.entries()[0].thread, std::this_thread::get_id());
}

TEST_F (GeneralRepliesTest, SupportKfxKeepsOnlyTheLevelsOfItsLatestReply)
{
    PedalDeviceData::Support first;
    first.groupMask = 0x0FFFFFFF;
    first.levelMask = 0x8000000000000001ull;
    first.levels = levelPattern (7);
    first.lastByte = 9;
    rig.data.setKfxSupport (first);
    run (CommandKey::SupportKfx);
    EXPECT_EQ (model.kfxSupport.groupMask, first.groupMask);
    EXPECT_EQ (model.kfxSupport.levelMask, first.levelMask);
    EXPECT_EQ (model.kfxSupport.levels, first.levels);
    EXPECT_EQ (model.kfxSupport.minLevel, 9);

    PedalDeviceData::Support second;
    // Sets just the last level and leaves the other 63 at their defaults, unlike the first reply's
    // pattern. Any level kept from that reply, or merged with it, would make the comparison below
    // fail.
    second.levels[63] = 0xFF;
    second.levelMask = 2;
    rig.data.setKfxSupport (second);
    run (CommandKey::SupportKfx);
    EXPECT_EQ (model.kfxSupport.levels, second.levels);
    EXPECT_EQ (model.kfxSupport.levelMask, 2u);
}

TEST_F (GeneralRepliesTest, SupportPatchReadsTheMasksAndTheSlotCount)
{
    PedalDeviceData::Support support;
    support.groupMask = 0x15;
    // Needs 33 bits, so a mask cut to 32 bits would arrive as 0x23456789 and be noticed.
    support.levelMask = 0x123456789ull;
    support.lastByte = 9;
    rig.data.setPatchSupport (support);
    run (CommandKey::SupportPatch);

    EXPECT_EQ (model.patchSupport.groupMask, 0x15u);
    EXPECT_EQ (model.patchSupport.levelMask, 0x123456789ull);
    EXPECT_EQ (model.patchSupport.minLevel, 9);
    EXPECT_EQ (model.patchSupport.levels, (std::array<uint8_t, 64> {}));
}

TEST_F (GeneralRepliesTest, TheEmulatedModelAndItsCheck)
{
    LogCapture log;
    rig.data.setEmulatedModel (0x05);
    run (CommandKey::EmulationModel);
    EXPECT_EQ (model.emulatedModel.load(), 5u);
    EXPECT_TRUE (log.contains ("Emulated model is 0x5"));

    run (CommandKey::EmulationModelSubCheck);
    EXPECT_TRUE (log.contains ("Current emulation is correctly set"));

    // Asked to set the emulation again: the change is recorded, to start once Connected.
    rig.data.setSubCheckAnswer (1);
    run (CommandKey::EmulationModelSubCheck);
    EXPECT_TRUE (log.contains ("Emulation change to model 0x5 requested by the pedal"));
}

TEST_F (GeneralRepliesTest, TunerMessagesFromThePedal)
{
    rig.pedal.send (PedalDeviceData::enterTuner());
    ASSERT_TRUE (listener.waitFor ("tunerStateChanged"));
    rig.pedal.send (PedalDeviceData::tunerNote (40));
    rig.pedal.send (PedalDeviceData::tunerDeviation (70));
    rig.pedal.send (PedalDeviceData::leaveTuner());

    // Four messages lead to three notifications, because the note and the deviation share one
    // dataChanged.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return listener.entries().size() >= 3; }, 2000));
    const auto entries = listener.entries();
    EXPECT_EQ (entries[0].argument, TunerState::entered);
    EXPECT_EQ (model.tunerNote.load(), 40);
    EXPECT_EQ (model.tunerDeviation.load(), 70);
    std::vector<int64_t> arguments;
    for (const auto& entry : entries)
        arguments.push_back (entry.argument);
    // The first entry is left out of the sort, since entered must come first. The other two may
    // arrive as left, dataChanged; sorting gives one order to compare, which relies on dataChanged
    // being the smaller value.
    std::sort (arguments.begin() + 1, arguments.end()); // the data notification comes on another thread
    EXPECT_EQ (arguments, (std::vector<int64_t> { TunerState::entered, TunerState::dataChanged, TunerState::left }));
}

TEST_F (GeneralRepliesTest, AStatusWithoutACommandSignalsTheJobEventOnce)
{
    const auto sendAndSettle = [&] (int statuses)
    {
        for (int i = 0; i < statuses; ++i)
            rig.pedal.send (PedalMessages::status (0));
        return testing_support::waitUntilPedalMessagesHandled (rig.pedal, model);
    };

    auto event = std::make_shared<WaitableEvent>();
    ASSERT_TRUE (sendAndSettle (1)); // no job waits: nothing happens
    EXPECT_TRUE (event->wait (0)) << "not signalled by a status that came before it was set";

    model.setJobEvent (event);
    ASSERT_TRUE (sendAndSettle (2));
    // wait (0) returns false when the event was signalled and true when the time ran out. The
    // first wait also uses the signal up, so the second one runs out unless the two statuses were
    // counted separately.
    EXPECT_FALSE (event->wait (0)) << "signalled";
    EXPECT_TRUE (event->wait (0)) << "two statuses before the wait signal it once";
    model.setJobEvent (nullptr);
}
