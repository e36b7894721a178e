/*
 * Checks the tuner sweep in two parts: the functions that work out a tuning's notes and the
 * readings for a string, and the running sweep that sends those readings through a callback. Sent
 * stands in for the pedal, keeping the readings and, when told to, refusing one. The sweep sends
 * while the test thread waits, so Sent guards its list with a mutex, and totals are compared once
 * the sweep has ended.
 */
#include "sim/PedalTunerSweep.h"

#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace
{
    using Reading = PedalTunerSweep::Reading;

    // The readings a sweep sends, kept as they come.
    struct Sent
    {
        // Returns a copy made under the lock, so a caller can walk it while the sweep goes on
        // adding.
        std::vector<Reading> all() const
        {
            const std::scoped_lock lock (mutex);
            return readings;
        }

        // The refused reading is kept too: with refuseAfter at 3, the third call stores its
        // reading and then returns false, as 3 < 3 fails. Sent therefore counts one more than the
        // sweep does.
        bool add (const Reading& reading)
        {
            const std::scoped_lock lock (mutex);
            readings.push_back (reading);
            return readings.size() < refuseAfter;
        }

        size_t count() const { return all().size(); }

        mutable std::mutex mutex;
        std::vector<Reading> readings;
        size_t refuseAfter = size_t (-1); // the send that first reports the pedal gone
    };

    // Holds a reference, so the Sent must outlive the sweep; the tests declare it first, and it is
    // destroyed last.
    PedalTunerSweep::Send into (Sent& sent)
    {
        return [&sent] (const Reading& reading) { return sent.add (reading); };
    }
}

// Each tuning the pedal can be set to gives strings the tuner display names, and each string's readings
// bring the needle in one LED a step from one side, hold it in tune, then let the string ring out.
TEST (PedalTunerSweep, EachStringComesIntoTuneAndRingsOut)
{
    struct Case
    {
        uint8_t type;
        uint32_t style;
        size_t strings;
        uint8_t lowest, highest; // the notes (or string numbers) the display names for it
    };
    const Case cases[] = { { 0, 0, 6, 0, 11 }, { 0, 1, 4, 0, 11 }, { 1, 0, 6, 1, 7 }, { 4, 0, 6, 1, 7 }, { 1, 1, 4, 2, 5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << int (c.type) << ", style " << c.style);
        const auto notes = PedalTunerSweep::notesOf (c.type, c.style);
        ASSERT_EQ (notes.size(), c.strings);
        for (size_t index = 0; index < notes.size(); ++index)
        {
            EXPECT_TRUE (notes[index] >= c.lowest && notes[index] <= c.highest) << int (notes[index]);
            const auto readings = PedalTunerSweep::readingsFor (notes[index], index);
            ASSERT_GT (readings.size(), size_t (PedalTunerSweep::heldSteps + PedalTunerSweep::silentSteps));
            const auto firstDeviation = readings.front().deviation;
            EXPECT_EQ (firstDeviation, index % 2 == 0 ? 0 : PedalTunerSweep::maxDeviation) << "from one end of the row";
            for (size_t i = 0; i < readings.size(); ++i)
            {
                const auto& reading = readings[i];
                // True for the last silentSteps readings: with 10 readings and 3 silent steps,
                // that would be i = 7, 8 and 9.
                const bool ringing = i + PedalTunerSweep::silentSteps >= readings.size();
                EXPECT_EQ (reading.note, ringing ? PedalTunerSweep::noNote : notes[index]) << i;
                EXPECT_LE (reading.deviation, PedalTunerSweep::maxDeviation);
                if (i > 0 && ! ringing)
                {
                    EXPECT_LE (std::abs (int (reading.deviation) - int (readings[i - 1].deviation)), 1) << "one LED a step";
                }
            }
            // Counts the in-tune readings of the whole list, so the approach must not add one
            // beyond heldSteps.
            const auto held = std::count (readings.begin(), readings.end(), Reading { notes[index], PedalTunerSweep::inTune });
            EXPECT_EQ (held, PedalTunerSweep::heldSteps);
        }
    }
}

TEST (PedalTunerSweep, SendsItsReadingsUntilStoppedAndNoneAfter)
{
    Sent sent;
    PedalTunerSweep sweep (into (sent), [] { return PedalTunerSweep::notesOf (0, 0); }, 1);
    EXPECT_FALSE (sweep.isRunning());

    sweep.start();
    sweep.start(); // already running: one sweep
    EXPECT_TRUE (sweep.isRunning());
    // Notes count semitones up from A, so 7 is E. The wait asks for more than one full pass, which
    // makes std::equal and readings[pass.size()] below stay within the list.
    const auto pass = PedalTunerSweep::readingsFor (7, 0);
    ASSERT_TRUE (testing_support::waitUntil ([&] { return sent.count() > pass.size(); }));
    sweep.stop();
    EXPECT_FALSE (sweep.isRunning());

    const auto readings = sent.all();
    EXPECT_EQ (sweep.getReadingCount(), readings.size());
    EXPECT_EQ (sweep.getLastReading(), readings.back());
    EXPECT_TRUE (std::equal (pass.begin(), pass.end(), readings.begin())) << "the first string, E, from flat";
    EXPECT_EQ (readings[pass.size()].note, 0) << "then A";

    // Started again, it goes on; stopped twice, it stops once.
    sweep.start();
    ASSERT_TRUE (testing_support::waitUntil ([&] { return sent.count() > readings.size(); }));
    sweep.stop();
    sweep.stop();
    // Sent holds the readings of both runs, so this equality also shows that a restart does not
    // reset the sweep's count.
    const auto count = sent.count();
    EXPECT_EQ (sweep.getReadingCount(), count);
}

TEST (PedalTunerSweep, ASendThatFindsThePedalGoneEndsTheSweep)
{
    Sent sent;
    sent.refuseAfter = 3;
    PedalTunerSweep sweep (into (sent), [] { return std::vector<uint8_t> { 5 }; }, 1);
    sweep.start();
    // No stop is called here; the refused send alone has to end the sweep.
    ASSERT_TRUE (testing_support::waitUntil ([&] { return ! sweep.isRunning(); }));
    EXPECT_EQ (sent.count(), 3u);
    EXPECT_EQ (sweep.getReadingCount(), 2u) << "the refused reading was not sent";

    sent.refuseAfter = size_t (-1);
    sweep.start(); // a later start begins anew
    // Three readings are left from the first run, so passing 4 takes at least two new ones. The
    // sweep is still running when the test ends, and its destructor stops it.
    ASSERT_TRUE (testing_support::waitUntil ([&] { return sent.count() > 4; }));
}

TEST (PedalTunerSweep, ATuningWithoutStringsReportsNoNote)
{
    Sent sent;
    PedalTunerSweep sweep (into (sent), [] { return std::vector<uint8_t> {}; }, 1);
    sweep.start();
    // With no strings the sweep must keep sending, not end or stay silent.
    ASSERT_TRUE (testing_support::waitUntil ([&] { return sent.count() >= 3; }));
    sweep.stop();
    for (const auto& reading : sent.all())
        EXPECT_EQ (reading, Reading {});
}

TEST (PedalTunerSweep, ARunningSweepIsStoppedByItsDestructor)
{
    Sent sent;
    {
        PedalTunerSweep sweep (into (sent), [] { return PedalTunerSweep::notesOf (1, 1); }, 1);
        sweep.start();
        ASSERT_TRUE (testing_support::waitUntil ([&] { return sent.count() >= 2; }));
    }
    // Read after the inner block has destroyed the sweep, while sent is still alive.
    const auto count = sent.count();
    EXPECT_GE (count, 2u);
    EXPECT_EQ (sent.count(), count) << "nothing sent once it is gone";
}
