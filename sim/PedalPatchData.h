#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class SimulatedPedal;

// The simulated pedal's patches: the numbering layout that "Patch Info" reports, one stored image
// per patch index, and the patch selected on the pedal. Tests set them; attach registers the
// exchanges of "Patch Info", "Patch Load" and "Patch Get Selected".
//
// A patch index n lies in bank n / patchesPerBank, group (n % patchesPerBank) / patchesPerGroup and
// position (n % patchesPerBank) % patchesPerGroup. Images travel padded with zeros to the transfer
// chunk size, 7-bit packed, followed by their CRC-32.
class PedalPatchData
{
public:
    struct Layout
    {
        uint16_t transferChunkSize = 1024;
        uint16_t patchesPerBank = 100;
        uint16_t patchesPerGroup = 10;
        uint8_t numberingMode = 0;
        uint8_t positionBase = 0;
        std::array<uint8_t, 4> positionFormat { 1, 0, 0, 0 };
        uint8_t groupBase = 0;
        std::array<uint8_t, 4> groupFormat { 1, 0, 0, 0 };
        uint8_t bankBase = 0;
        std::array<uint8_t, 4> bankFormat {};
        // The count that "Patch Info" reports; empty: the number of stored images.
        std::optional<uint16_t> reportedCount;
    };

    PedalPatchData() = default;
    PedalPatchData (const PedalPatchData&) = delete;
    PedalPatchData& operator= (const PedalPatchData&) = delete;

    // Registers the exchanges with the pedal. The data must outlive it.
    void attach (SimulatedPedal& pedal);

    void setLayout (const Layout& layout);
    Layout getLayout() const;
    // The stored images, by patch index.
    void setPatches (std::vector<std::vector<uint8_t>> images);
    void setPatch (uint32_t index, std::vector<uint8_t> image);
    std::optional<std::vector<uint8_t>> getPatch (uint32_t index) const;
    size_t getPatchCount() const;
    void setSelected (uint32_t index);
    // How many "Patch Load" requests were answered.
    size_t getLoadCount() const;

    // Message bodies, as the pedal sends them.
    static juce::MidiMessage patchInfoReply (const Layout& layout, uint16_t patchCount);
    // 52 00 6E 45: bank, group, position and the chunk size (UINT16_L7 each), the padded image 7-bit
    // packed, its CRC-32 (UINT32_L7).
    static juce::MidiMessage patchDataMessage (uint32_t bank, uint32_t group, uint32_t position, uint16_t chunkSize,
                                               const std::vector<uint8_t>& image);
    // Bank select MSB and LSB and the program change that name a patch index on channel 1.
    static std::vector<juce::MidiMessage> selectionMessages (uint32_t index, uint16_t patchesPerGroup);

private:
    mutable std::mutex mutex;
    Layout layout;
    std::vector<std::vector<uint8_t>> patches;
    uint32_t selected = 0;
    size_t loads = 0;
};
