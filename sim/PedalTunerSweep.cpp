/*
 * Plays a tuning string by string on a worker thread and hands each reading to a callback. run
 * asks for the notes anew before each string, lets readingsFor lay out that string's readings, and
 * waits one step ahead of each send. Two mutexes split the work: one serialises start and stop
 * across the join, the other guards the stop flag and the last reading, which run must still be
 * able to lock while stop waits for it to end.
 */
#include "sim/PedalTunerSweep.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <utility>

namespace
{
    constexpr uint8_t noteE = 7, noteA = 0, noteD = 5, noteG = 10, noteB = 2;
    constexpr uint32_t bassTunings = 1;
}

PedalTunerSweep::PedalTunerSweep (Send send_, Notes notes_, int stepMs_)
    : send (std::move (send_)), notes (std::move (notes_)), stepMs (stepMs_ > 0 ? stepMs_ : 1)
{
}

PedalTunerSweep::~PedalTunerSweep()
{
    stop();
}

void PedalTunerSweep::start()
{
    const std::scoped_lock control (controlMutex);
    if (running.load())
        return;
    if (thread.joinable())
        thread.join(); // a sweep that ended by itself
    {
        const std::scoped_lock lock (stateMutex);
        stopping = false;
    }
    running = true;
    thread = std::thread ([this] { run(); });
}

void PedalTunerSweep::stop()
{
    const std::scoped_lock control (controlMutex);
    {
        const std::scoped_lock lock (stateMutex);
        // Set under the mutex that waitStep holds while it tests the flag, so the notify cannot
        // fall between the test and the sleep and be lost.
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
    running = false;
}

bool PedalTunerSweep::isRunning() const
{
    return running.load();
}

size_t PedalTunerSweep::getReadingCount() const
{
    return readingCount.load();
}

PedalTunerSweep::Reading PedalTunerSweep::getLastReading() const
{
    const std::scoped_lock lock (stateMutex);
    return lastReading;
}

bool PedalTunerSweep::waitStep()
{
    std::unique_lock lock (stateMutex);
    return ! wake.wait_for (lock, std::chrono::milliseconds (stepMs), [this] { return stopping; });
}

void PedalTunerSweep::run()
{
    juce::Thread::setCurrentThreadName ("Pedal tuner");
    for (size_t index = 0;; ++index)
    {
        const auto strings = notes();
        // With no notes, one silent reading goes out after a step and the notes are asked for
        // again.
        const auto readings = strings.empty() ? std::vector<Reading> { Reading {} }
                                              : readingsFor (strings[index % strings.size()], index);
        for (const auto& reading : readings)
        {
            if (! waitStep())
                return;
            if (! send (reading))
            {
                running = false;
                return;
            }
            {
                const std::scoped_lock lock (stateMutex);
                lastReading = reading;
            }
            ++readingCount;
        }
    }
}

std::vector<PedalTunerSweep::Reading> PedalTunerSweep::readingsFor (uint8_t note, size_t index)
{
    std::vector<Reading> readings;
    // An even index climbs from 0 to 6, an odd one falls from 14 to 8. With 4 held and 2 silent
    // readings a string makes 13, or 1950 ms at the default step.
    const bool fromSharp = index % 2 == 1;
    for (int step = 0; step < inTune; ++step)
        readings.push_back ({ note, uint8_t (fromSharp ? maxDeviation - step : step) });
    readings.insert (readings.end(), size_t (heldSteps), Reading { note, inTune });
    readings.insert (readings.end(), size_t (silentSteps), Reading { noNote, 0 });
    return readings;
}

std::vector<uint8_t> PedalTunerSweep::notesOf (uint8_t tunerType, uint32_t tunerNoteStyle)
{
    const bool bass = tunerNoteStyle == bassTunings;
    if (tunerType == 0)
        return bass ? std::vector<uint8_t> { noteE, noteA, noteD, noteG } : std::vector<uint8_t> { noteE, noteA, noteD, noteG, noteB, noteE };
    return bass ? std::vector<uint8_t> { 5, 4, 3, 2 } : std::vector<uint8_t> { 6, 5, 4, 3, 2, 1 };
}
