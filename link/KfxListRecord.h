#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One 26-byte entry of the pedal's effect-list file, kept byte for byte as the pedal wrote it:
//   0..12  file name of the module on the pedal, zero-terminated when shorter
//   13..16 version text (such as "1.01"), zero-terminated when shorter
//   17     favourite flag
//   18     installed flag (zero: the entry stands for a removed effect)
//   19..22 effect id, little-endian (0 marks an empty entry)
//   23..25 not interpreted
struct KfxListRecord
{
    static constexpr size_t size = 26;
    static constexpr size_t fileNameOffset = 0, fileNameWidth = 13;
    static constexpr size_t versionTextOffset = 13, versionTextWidth = 4;
    static constexpr size_t favoriteOffset = 17;
    static constexpr size_t installedOffset = 18;
    static constexpr size_t effectIdOffset = 19;

    std::array<uint8_t, size> bytes {};

    static KfxListRecord fromBytes (const uint8_t* record) noexcept;

    std::string fileName() const;
    std::string versionText() const;
    bool favorite() const noexcept { return bytes[favoriteOffset] != 0; }
    bool installed() const noexcept { return bytes[installedOffset] != 0; }
    uint32_t effectId() const noexcept;

    void setFavorite (bool isFavorite) noexcept { bytes[favoriteOffset] = isFavorite ? 1 : 0; }
    void setInstalled (bool isInstalled) noexcept { bytes[installedOffset] = isInstalled ? 1 : 0; }

    bool operator== (const KfxListRecord&) const = default;
};

// Section markers of the effect-list file: ">>>\0" opens a section (followed by a 4-byte section
// number and zero padding), "<<<\0" closes it.
constexpr uint32_t kfxListStartMarker = 0x003E3E3Eu;
constexpr uint32_t kfxListEndMarker = 0x003C3C3Cu;

// The non-empty records (effect id not 0) of every section of an effect-list file, in file order,
// duplicates kept. Reads nothing outside the buffer, whatever it holds.
std::vector<KfxListRecord> parseRecordList (const uint8_t* data, size_t size);
std::vector<KfxListRecord> parseRecordList (const juce::MemoryBlock& buffer);
