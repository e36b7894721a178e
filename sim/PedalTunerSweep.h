#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The simulated pedal's tuner at work: while it runs, it reports what a player tuning the strings of
// the pedal's tuning makes the pedal show, one reading every step. For each string the pitch comes in
// from flat (or, on the next string, from sharp) one LED a step, holds in tune, and then rings out
// (no note) before the next string is played; after the last string it begins again.
//
// The readings go out on the sweep's own thread. stop() joins it, so nothing is sent once stop (or the
// destructor) has returned; a send that reports the pedal gone ends the sweep by itself. start and
// stop may be called from any thread, but not from inside a send.
class PedalTunerSweep
{
public:
    // What the pedal's tuner data carries: the note (0 A to 11 G#, or a string number in a string
    // tuning; noNote when nothing sounds) and the deviation (0 to 14, inTune in the middle).
    struct Reading
    {
        uint8_t note = noNote;
        uint8_t deviation = 0;

        bool operator== (const Reading&) const = default;
    };

    static constexpr uint8_t noNote = 12;
    static constexpr uint8_t inTune = 7;
    static constexpr uint8_t maxDeviation = 14;
    static constexpr int heldSteps = 4;     // in tune, before the string rings out
    static constexpr int silentSteps = 2;   // no note between two strings
    static constexpr int defaultStepMs = 150;

    // Sends one reading; false when the pedal can no longer send (it was unplugged).
    using Send = std::function<bool (const Reading&)>;
    // The notes of the pedal's tuning as it is set now, asked before each string.
    using Notes = std::function<std::vector<uint8_t>()>;

    PedalTunerSweep (Send send, Notes notes, int stepMs = defaultStepMs);
    ~PedalTunerSweep(); // stops

    PedalTunerSweep (const PedalTunerSweep&) = delete;
    PedalTunerSweep& operator= (const PedalTunerSweep&) = delete;

    // Starts the readings (the first follows one step later); nothing when they are running.
    void start();
    // Stops them and waits for the sweep's thread to end.
    void stop();
    bool isRunning() const;
    // The readings sent since construction, and the last of them.
    size_t getReadingCount() const;
    Reading getLastReading() const;

    // The readings for one string: the index-th of the tuning, played with the note.
    static std::vector<Reading> readingsFor (uint8_t note, size_t index);
    // The strings of a tuning, lowest first: for the chromatic tuner (type 0) the note names of the
    // open strings (guitar E A D G B E, bass E A D G); for a string tuning their numbers as the pedal
    // names them (guitar strings 6 to 1; bass strings 4 to 1, which follow the high C string).
    static std::vector<uint8_t> notesOf (uint8_t tunerType, uint32_t tunerNoteStyle);

private:
    void run();
    // Waits one step; false when the sweep is to stop.
    bool waitStep();

    const Send send;
    const Notes notes;
    const int stepMs;

    std::mutex controlMutex;              // start and stop, one at a time
    std::thread thread;                   // under controlMutex
    mutable std::mutex stateMutex;
    std::condition_variable wake;
    bool stopping = false;                // under stateMutex
    Reading lastReading;                  // under stateMutex
    std::atomic<bool> running { false };
    std::atomic<size_t> readingCount { 0 };
};
