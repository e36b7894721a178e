#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class PedalDeviceData;
class PedalFileSystem;
class PedalPatchData;
class SimulatedPedal;

namespace sim
{
    // The model data ("MODEL.KSP") that the simulated TMX-4 understands, a format of the simulation's
    // own: "KSPM", the model id (u32, little-endian), the model name (56 bytes, filled with zeros),
    // then the patch layout of the model (patch count, patches per bank, patches per group and the
    // transfer chunk size, u16 little-endian each), filled up to 512 bytes.
    struct EmulationIdentity
    {
        static constexpr size_t size = 512;
        static constexpr size_t nameBytes = 56;

        uint32_t modelId = 0;
        std::string name;
        uint16_t patchCount = 0;
        uint16_t patchesPerBank = 0;
        uint16_t patchesPerGroup = 0;
        uint16_t transferChunkSize = 0;

        std::vector<uint8_t> encode() const;
        // Nothing for data that is not such a file, or whose layout cannot number a patch.
        static std::optional<EmulationIdentity> parse (const std::vector<uint8_t>& bytes);
    };
}

// The simulated TMX-4's emulation: "Emulation Model Sub Ready" is answered with a status; "Emulation
// Model Send" is not answered at once: the pedal reads "MODEL.KSP" from its file system, switches its
// emulated model and its patch layout to what the file names (every patch place then holds an empty
// image), and reports the completion with a status of its own after the set delay. A missing or
// unreadable file is reported as refused (statusBadModelData). "Reset Machine" is only counted; the
// emulated model is what "Emulation Model" answers (the device data).
class PedalEmulation
{
public:
    static inline const std::string modelFileName { "MODEL.KSP" };
    // The completion status for model data the pedal cannot use ("Error: Illegal data size").
    static constexpr uint8_t statusBadModelData = 7;

    PedalEmulation() = default;
    PedalEmulation (const PedalEmulation&) = delete;
    PedalEmulation& operator= (const PedalEmulation&) = delete;

    // Registers the exchanges. Everything given must outlive the pedal's exchanges.
    void attach (SimulatedPedal& pedal, PedalFileSystem& files, PedalDeviceData& data, PedalPatchData& patches);

    // The completion report of "Emulation Model Send": after delayMs (never when negative), with the
    // status code (0: done; any other code: refused, the pedal then keeps its model).
    void setCompletion (int delayMs, uint8_t status = 0);

    size_t getSubReadyCount() const { return subReadyCount.load(); }
    size_t getSendCount() const { return sendCount.load(); }
    size_t getResetCount() const { return resetCount.load(); }
    // The model switched to by the last completed change; nothing before one.
    std::optional<sim::EmulationIdentity> getLastSwitch() const;

private:
    // The pedal's answer to "Emulation Model Send": the switch, and the status it will report.
    uint8_t switchModel (uint8_t status);

    mutable std::mutex mutex;
    int completionDelayMs = 20;  // under mutex
    uint8_t completionStatus = 0; // under mutex
    std::optional<sim::EmulationIdentity> lastSwitch; // under mutex
    std::atomic<size_t> subReadyCount { 0 };
    std::atomic<size_t> sendCount { 0 };
    std::atomic<size_t> resetCount { 0 };
    SimulatedPedal* pedal = nullptr;
    PedalFileSystem* files = nullptr;
    PedalDeviceData* data = nullptr;
    PedalPatchData* patches = nullptr;
};
