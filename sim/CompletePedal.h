#pragma once

#include "link/InMemoryMidiBackend.h"
#include "sim/PedalDeviceData.h"
#include "sim/PedalEffectList.h"
#include "sim/PedalEmulation.h"
#include "sim/PedalFileSystem.h"
#include "sim/PedalPatchData.h"
#include "sim/PedalTunerSweep.h"
#include "sim/SimulatedPedal.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// A whole simulated pedal: the pedal of either model with its file system (the effect list and the
// effect-module files), its device data (product figures, global data, support blocks, effect
// parameter information, display values, emulation) and its patches, all attached, so that it
// answers every step of the connect handshake; the TMX-4 also changes its emulation (PedalEmulation).
// Its display values are those of its edit buffer, with the names of the modules its file system
// holds (PedalDisplayItems). While its tuner is on, it sends tuner data (PedalTunerSweep). It is
// plugged in by plug().
struct CompletePedal
{
    explicit CompletePedal (std::shared_ptr<InMemoryMidiBackend> ports, SimulatedPedal::Settings settings = {});
    // Unplugs first, so that no exchange runs while the parts go.
    ~CompletePedal();

    CompletePedal (const CompletePedal&) = delete;
    CompletePedal& operator= (const CompletePedal&) = delete;

    // Stores the effect list file and one module file per entry (the content given, by entry), and
    // announces one parameter-information entry per installed module, with a range of 0..100 for
    // each parameter that the module file's help names.
    void setEffects (const std::vector<PedalEffectList::Entry>& entries, const std::vector<std::vector<uint8_t>>& moduleFiles);

    // What "All Initialize" does: the patches go back to the factory set (when one is given) and the
    // completion status follows after completionDelayMs (never when negative).
    void setAllInitialize (int completionDelayMs, std::vector<std::vector<uint8_t>> factoryPatches = {});
    size_t getAllInitializeCount() const { return allInitializeCount.load(); }

    void plug() { pedal.plug(); }
    void unplug();

    // Members in the order in which they are built; the tuner's readings stop first, then the pedal
    // goes before the parts it calls into.
    std::mutex resetMutex;
    int resetDelayMs = 50;                              // under resetMutex
    std::vector<std::vector<uint8_t>> resetPatches;     // under resetMutex
    std::atomic<size_t> allInitializeCount { 0 };
    PedalFileSystem files;
    PedalDeviceData data;
    PedalPatchData patches;
    PedalEmulation emulation;
    SimulatedPedal pedal;
    PedalTunerSweep tuner; // sends through the data and the pedal
};
