#pragma once

#include "device/ClipRecord.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

// ".kpcd" clip files, little-endian: u32 group mask, u64 level mask, the name in 10 bytes (cut or
// padded with zeros), u8 entry count E, 4 zero bytes, u32 total entry length T, the T bytes of the
// entries (T / E each), u8 id count N, N u32 effect ids.
//
// A clip holds one 24-byte module entry per effect id, so E = N and T = 24 x E; a clip of neither
// (E = N = 0) is empty. Nothing else is written or read.
namespace ClipFile
{
    constexpr const char* extension = ".kpcd";
    constexpr size_t nameLength = 10;
    constexpr size_t entriesOffset = 31;
    // No clip comes near this; a larger file is refused without being read.
    constexpr int64_t maxFileSize = 64 * 1024;

    // One module entry of the patch image's size per effect id.
    bool isWellFormed (const ClipRecord& clip);

    // The file's bytes; nothing for a clip that is not well formed or has more than 255 entries
    // (its counts are one byte).
    std::optional<juce::MemoryBlock> encode (const ClipRecord& clip);

    // Reads masks, name, entries and ids into `clip` (its `effects` are left empty). False, leaving
    // `clip` unchanged, when the bytes are too few for the header or for what E, T and N announce,
    // or when they do not make a well-formed clip (E differs from N, or T is not E module entries).
    bool decode (const uint8_t* data, size_t size, ClipRecord& clip);
}
