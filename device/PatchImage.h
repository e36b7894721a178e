#pragma once

#include "device/DevicePatch.h"
#include "link/TaggedData.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace PatchImageFormat
{
    constexpr uint32_t headerTag = makeTag ("PTCF");
    constexpr uint32_t englishTextTag = makeTag ("TXE1");
    constexpr uint32_t japaneseTextTag = makeTag ("TXJ1");
    constexpr uint32_t modulesTag = makeTag ("EDTB");
    constexpr uint32_t valuesTag = makeTag ("PPRM");

    // Header offsets.
    constexpr size_t totalLengthOffset = 4;
    constexpr size_t groupMaskOffset = 8;
    constexpr size_t moduleCountOffset = 12;
    constexpr size_t levelMaskOffset = 16;
    constexpr size_t nameOffset = 26;
    constexpr size_t effectIdsOffset = 36;

    constexpr size_t chunkHeaderSize = 8;  // tag and u32 length
    constexpr size_t moduleEntrySize = 24; // one "EDTB" entry

    /** The pedal has nine effect slots, and every module mask of "PPRM" is nine bits wide. */
    constexpr uint32_t maxModuleEntries = 9;

    constexpr uint32_t textTag (PatchTextLanguage language)
    {
        return language == PatchTextLanguage::English ? englishTextTag : japaneseTextTag;
    }
}

/** Where a chunk lies in an image. */
struct PatchChunkRef
{
    size_t tagOffset = 0;
    uint32_t length = 0;

    size_t dataOffset() const { return tagOffset + PatchImageFormat::chunkHeaderSize; }
};

/** The checked layout of a patch image: the header fits, the module count is within the pedal's
    slots, and the chunks, walked one after the other from the end of the header, each lie wholly
    inside the image's total length. Only the first chunk of each known tag is kept. */
struct PatchImageLayout
{
    uint32_t totalLength = 0;
    uint32_t moduleCount = 0;
    std::optional<PatchChunkRef> englishText, japaneseText, modules, values;

    /** Nothing when the bytes are not a well-formed patch image. */
    static std::optional<PatchImageLayout> read (const uint8_t* data, size_t size);

    const std::optional<PatchChunkRef>& chunk (uint32_t tag) const;
};

/** Fills `patch` from `image`. False, leaving `patch` exactly as it was, when the image is not a
    well-formed patch image, has no comment chunk for `language`, or holds fewer module entries or
    "PPRM" bits than it declares. On success the patch holds a copy of the image's first
    total-length bytes. */
bool parsePatchImage (const juce::MemoryBlock& image, DevicePatch& patch, PatchTextLanguage language);
bool parsePatchImage (const uint8_t* data, size_t size, DevicePatch& patch, PatchTextLanguage language);

/** Reads `patch.moduleCount` "EDTB" entries into `patch.modules`: an entry of id 1 makes the module
    before it a two-slot effect; `on` and `onSecondHalf` of modules that already existed are kept,
    module records past the last effect are dropped. False, changing nothing, when `size` holds
    fewer entries than that. */
bool unpackEffectModules (const uint8_t* entries, size_t size, DevicePatch& patch);

/** Replaces the data of the chunk `tag` of `image` with `text`, padded with zero bytes to a
    multiple of 4, and updates the chunk's and the image's length fields. The chunk is found by
    walking the image's chunks, so header bytes that happen to spell a tag are never taken for it.
    False, leaving the image unchanged, when the image is malformed or has no such chunk. */
bool replaceTextChunk (juce::MemoryBlock& image, uint32_t tag, const std::string& text);
