#pragma once

#include "online/KfxCompatibility.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/** Which of the image's two comment chunks the interface reads and writes: "TXE1" holds the comment
    for the English interface, "TXJ1" the one for the Japanese interface (in Shift-JIS). */
enum class PatchTextLanguage
{
    English,
    Japanese
};

/** One effect of a patch. A two-slot effect is one module with `extraSlots` 1. */
struct PatchModule
{
    static constexpr size_t paramCount = 19;

    uint8_t on = 0;           // from the pedal's parameter reports, never from the image
    uint8_t onSecondHalf = 0; // on/off of the second slot of a two-slot effect, from display reports
    uint8_t extraSlots = 0;   // 1 when the effect occupies two slots
    uint32_t effectId = 0;    // top byte: the effect category
    std::vector<uint32_t> params; // params[i] is the module's parameter number i + 2
};

/** One patch of the pedal: the fields read out of its image, and the image itself.

    Copies share one image, which is never changed in place: every change of the bytes (the texts,
    a clip insertion) builds a new block and leaves the old one to the copies that still hold it, so
    the editing snapshot and the undo copies keep the image they were taken with. */
struct DevicePatch
{
    static constexpr size_t valueCount = 12;
    static constexpr size_t nameLength = 10;

    uint32_t number = 0;   // index in the pedal's patch list
    uint8_t modified = 0;  // still to be written to the pedal
    uint32_t moduleCount = 0; // module entries of the image; a two-slot effect has two
    std::string name;      // at most 10 8-bit characters
    std::string comment;   // UTF-8, from the text chunk of the interface language
    std::vector<uint32_t> requiredEffectIds;
    std::vector<uint32_t> effectIds; // one per module entry: 0 empty, 1 second half of the one before
    std::vector<PatchModule> modules; // one per effect
    std::array<uint32_t, valueCount> values {}; // the "PPRM" fields
    KfxCompatibility compatibility {};
    uint8_t incompatible = 0;
    std::shared_ptr<const juce::MemoryBlock> image; // null until a parse succeeds

    /** Writes `name` into the header and `comment` into the text chunk of `language`, in a new
        block that replaces this copy's image (other copies keep theirs). The comment is left out
        when the image has no chunk of that language. False, changing nothing, when the patch has
        no image or its image is not a well-formed patch image. */
    bool writeTextsToImage (PatchTextLanguage language);
};
