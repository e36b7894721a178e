#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

struct KfxEffect;

// A run of consecutive effects cut out of a patch, kept on the computer to be inserted into another
// patch: the patch image's module entries with their effect ids and the compatibility masks of the
// pedal it came from.
struct ClipRecord
{
    uint32_t groupMask = 0;
    uint64_t levelMask = 0;
    std::string name;                        // at most 10 characters in the file
    std::vector<juce::MemoryBlock> entries;  // one "EDTB" entry per slot
    std::vector<uint32_t> effectIds;         // one per entry; 1 marks the second slot of a two-slot effect
    std::vector<KfxEffect*> effects;         // the records of the ids, filled when a clip file is read
};
