#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The pedal's effect list file "FLST_SEQ.KL2" as the simulated pedal keeps it: one group per effect
// category (the top byte of the effect id), in the order in which the categories first appear, each
// opened by ">>>\0", the category as a little-endian u32 and zero bytes, followed by 26-byte records
// and closed by "<<<\0".
namespace PedalEffectList
{
    inline const std::string fileName { "FLST_SEQ.KL2" };
    // Zero bytes after a group's category, before its first record.
    constexpr size_t groupPadding = 12;

    struct Entry
    {
        std::string fileName;   // on the pedal: the base name and ".KF2"; at most 13 bytes
        std::string version;    // at most 4 characters
        bool favorite = false;
        bool installed = true;
        uint32_t effectId = 0;
        std::array<uint8_t, 3> trailer {}; // bytes 23..25, which the host keeps as they are
    };

    std::vector<uint8_t> build (const std::vector<Entry>& entries);
    // The records of a list file as the pedal reads it back, whoever wrote it: in each group, after
    // the opening marker, the category and any zero bytes, the whole records up to the closing
    // marker. Free places (0xFF) and records without an effect id are left out.
    std::vector<Entry> parse (const std::vector<uint8_t>& file);
    // One 26-byte record.
    std::array<uint8_t, 26> record (const Entry& entry);
}
