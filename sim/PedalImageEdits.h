#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The simulated pedal's own edits of a patch image, as the pedal makes them in its edit buffer when
// the host sends a value or a chain edit. Written apart from the program's image code, so that
// tests of the program against the simulated pedal check the one against the other.
//
// The image: the "PTCF" header (total length at 4, the entry count at 12, the name at 26..35, one
// u32 effect id per entry from 36), then chunks of a tag, a u32 length and the data; "EDTB" holds
// 24 bytes per entry, "PPRM" the patch values as bit fields. An entry is one slot: a two-slot
// effect has a second entry of id 1. Every function returns false, changing nothing, when the image
// is not one it can edit or the slot does not exist.
namespace PedalImageEdits
{
    using Bytes = std::vector<uint8_t>;

    // The most slots a patch has.
    constexpr uint32_t slotCount = 9;

    uint32_t entryCount (const Bytes& image);
    std::optional<uint32_t> effectIdAt (const Bytes& image, uint32_t slot);

    bool setNameCharacter (Bytes& image, size_t index, uint8_t character);
    // Parameter index 0..18 of the entry (the pedal's parameter number minus 2).
    bool setSlotParam (Bytes& image, uint32_t slot, size_t paramIndex, uint32_t value);
    std::optional<uint32_t> slotParam (const Bytes& image, uint32_t slot, size_t paramIndex);
    // The entry's switch (bit 0): whether the slot is on.
    bool setSlotOn (Bytes& image, uint32_t slot, bool on);
    std::optional<bool> slotOn (const Bytes& image, uint32_t slot);
    // Patch value 0..11 ("PPRM"); the width of the field cuts the value.
    bool setValue (Bytes& image, size_t index, uint32_t value);
    std::optional<uint32_t> value (const Bytes& image, size_t index);

    // An empty entry at the slot (at the end: appended); false when the patch is full or the slot
    // is the second half of an effect.
    bool addEntry (Bytes& image, uint32_t slot);
    // The effect whose first slot this is, with its second half.
    bool deleteEntry (Bytes& image, uint32_t slot);
    // The effect whose first slot is `from` moved into the place of the effect that covers slot `to`,
    // both counted on the chain before the move: before that effect when moving left, behind it when
    // moving right (past the end: at the end). False when `to` lies within the moved effect.
    bool moveEntry (Bytes& image, uint32_t from, uint32_t to);
    // Another effect in the slot, its parameters zero; the category masks follow the new effect.
    bool retype (Bytes& image, uint32_t slot, uint32_t effectId);
}
