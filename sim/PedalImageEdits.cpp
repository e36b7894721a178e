/*
 * Reads and edits an image held as bytes with packed bit fields. Getters and single-field setters
 * check the header and the chunk they need, then go straight to the bits with getBits or putBits.
 * Edits that change the chain go through Slots: read takes ids, entries and mask bits apart per
 * slot, the edit works on that list, and write builds a new image that replaces the old one only
 * once everything has succeeded. A refused edit returns false and leaves the image as it was.
 */
#include "sim/PedalImageEdits.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
    using Bytes = PedalImageEdits::Bytes;

    constexpr size_t totalLengthAt = 4;
    constexpr size_t countAt = 12;
    constexpr size_t nameAt = 26;
    constexpr size_t nameLength = 10;
    constexpr size_t idsAt = 36;
    constexpr size_t chunkHead = 8; // tag and length
    constexpr size_t entrySize = 24;

    // "EDTB" entry: the switch in bit 0, the id in 29 bits, then the parameters.
    constexpr size_t switchBit = 0, idBit = 1, idWidth = 29, firstParamBit = 30;
    // These add up to 159 bits, which with the 30 bits before them use 189 of an entry's 192.
    constexpr std::array<unsigned, 19> paramWidths { 12, 12, 12, 12, 12, 8, 8, 8, 12, 8, 8, 8, 12, 8, 8, 8, 1, 1, 1 };
    constexpr uint32_t secondHalfId = 1;

    // "PPRM": twelve fields; 0..6 are masks with one bit per entry.
    constexpr std::array<unsigned, 12> valueWidths { 9, 9, 9, 9, 9, 9, 9, 7, 4, 4, 4, 4 };
    constexpr size_t maskCount = 7;
    constexpr size_t firstCategoryMask = 3; // 3 and 4: category 11; 5: category 31; 6: category 30

    // Checks no bounds: the caller must have made sure that four bytes from at exist.
    uint32_t getU32 (const Bytes& b, size_t at)
    {
        return uint32_t (b[at]) | uint32_t (b[at + 1]) << 8 | uint32_t (b[at + 2]) << 16 | uint32_t (b[at + 3]) << 24;
    }

    void putU32 (Bytes& b, size_t at, uint32_t v)
    {
        for (size_t i = 0; i < 4; ++i)
            b[at + i] = uint8_t (v >> (8 * i));
    }

    // The lowest bit comes first, both in the value and in each byte, and a field may run across
    // several bytes.
    uint32_t getBits (const uint8_t* data, size_t bit, unsigned width)
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < width; ++i, ++bit)
            if ((data[bit / 8] >> (bit % 8)) & 1u)
                v |= 1u << i;
        return v;
    }

    // Bits of v above width are dropped, so 300 in an 8-bit field is stored as 44. Neighbouring
    // fields in the same byte keep their bits.
    void putBits (uint8_t* data, size_t bit, unsigned width, uint32_t v)
    {
        for (unsigned i = 0; i < width; ++i, ++bit)
        {
            const auto mask = uint8_t (1u << (bit % 8));
            data[bit / 8] = ((v >> i) & 1u) != 0 ? uint8_t (data[bit / 8] | mask) : uint8_t (data[bit / 8] & ~mask);
        }
    }

    // Parameter 5 follows five parameters of 12 bits, so it starts at 60. With firstParamBit added
    // that is bit 90 of the entry, or bit 2 of byte 11.
    size_t bitOf (const unsigned* widths, size_t index)
    {
        size_t bit = 0;
        for (size_t i = 0; i < index; ++i)
            bit += widths[i];
        return bit;
    }

    bool hasHeader (const Bytes& b)
    {
        // The size test has to come first, since getU32 reads bytes 12 to 15. The count is widened
        // to 64 bits because 0x40000000 * 4 would wrap to 0 in 32 bits and pass.
        return b.size() >= idsAt && std::memcmp (b.data(), "PTCF", 4) == 0
            && b.size() >= idsAt + uint64_t (getU32 (b, countAt)) * 4;
    }

    // Data offset of the chunk with the tag, searched from `from`; its length field is 4 before it.
    std::optional<size_t> findChunk (const Bytes& b, const char* tag, size_t from)
    {
        // Steps byte by byte, so a chunk needs no alignment. Callers start behind the ids, so that
        // an id is not taken for a tag.
        for (size_t at = from; at + chunkHead <= b.size(); ++at)
            if (std::memcmp (b.data() + at, tag, 4) == 0)
                return at + chunkHead;
        return std::nullopt;
    }

    size_t afterIds (const Bytes& b) { return idsAt + size_t (getU32 (b, countAt)) * 4; }

    // The "EDTB" data, when it holds an entry for every slot.
    std::optional<size_t> entries (const Bytes& b)
    {
        if (! hasHeader (b))
            return std::nullopt;
        const auto at = findChunk (b, "EDTB", afterIds (b));
        // The first comparison is with the length the chunk states, the second with the bytes
        // really there. Slots::write relies on the first when it subtracts the entries from that
        // length.
        if (! at.has_value() || getU32 (b, *at - 4) < uint64_t (getU32 (b, countAt)) * entrySize
            || *at + uint64_t (getU32 (b, countAt)) * entrySize > b.size())
            return std::nullopt;
        return at;
    }

    std::optional<size_t> values (const Bytes& b)
    {
        if (! hasHeader (b))
            return std::nullopt;
        const auto at = findChunk (b, "PPRM", afterIds (b));
        if (! at.has_value() || *at + 11 > b.size())
            return std::nullopt;
        return at;
    }

    // The slots of an image taken apart, edited as a list, and put back.
    struct Slots
    {
        struct Slot
        {
            uint32_t id = 0;
            // All zero means switched off, with every parameter 0; addEntry inserts a slot in this
            // state.
            Bytes entry = Bytes (entrySize, 0);
            std::array<bool, maskCount> masks {};
        };

        std::vector<Slot> slots;

        static std::optional<Slots> read (const Bytes& b)
        {
            const auto at = entries (b);
            const auto valuesAt = values (b);
            if (! at.has_value() || ! valuesAt.has_value())
                return std::nullopt;
            Slots result;
            for (uint32_t s = 0; s < getU32 (b, countAt); ++s)
            {
                Slot slot;
                slot.id = getU32 (b, idsAt + s * 4);
                const auto* entry = b.data() + *at + s * entrySize;
                slot.entry.assign (entry, entry + entrySize);
                // Mask bits are kept with their slot so that they travel with it when the list
                // changes. Slots beyond a mask's width read as false, and the width is tested
                // before the shift.
                for (size_t m = 0; m < maskCount; ++m)
                    slot.masks[m] = s < valueWidths[m]
                                 && ((getBits (b.data() + *valuesAt, bitOf (valueWidths.data(), m), valueWidths[m]) >> s) & 1u) != 0;
                result.slots.push_back (std::move (slot));
            }
            return result;
        }

        // The image with these slots: ids, entries, counts and lengths rewritten.
        bool write (Bytes& b) const
        {
            const auto at = entries (b);
            if (! at.has_value() || slots.size() > PedalImageEdits::slotCount)
                return false;
            const auto oldCount = size_t (getU32 (b, countAt));
            const auto oldEntriesLength = size_t (getU32 (b, *at - 4));
            const auto oldTotal = getU32 (b, totalLengthAt);

            Bytes out (b.begin(), b.begin() + idsAt);
            for (const auto& slot : slots)
            {
                out.resize (out.size() + 4);
                putU32 (out, out.size() - 4, slot.id);
            }
            // This stretch runs from the end of the old ids to the start of the entries, so it
            // ends with the chunk's tag and length. That makes the length field the last four
            // bytes of out at this point.
            out.insert (out.end(), b.begin() + long (afterIds (b)), b.begin() + long (*at));
            const auto lengthAt = out.size() - 4;
            for (const auto& slot : slots)
                out.insert (out.end(), slot.entry.begin(), slot.entry.end());
            // Anything the chunk held beyond its entries stays behind them.
            const auto extra = oldEntriesLength - oldCount * entrySize;
            // Copies to the end of the image, so the chunks behind the entries come along too. If
            // 3 entries stood in a chunk of 100 bytes, extra is 28, and 4 slots give a length of
            // 96 + 28 = 124.
            out.insert (out.end(), b.begin() + long (*at + oldCount * entrySize), b.end());
            putU32 (out, lengthAt, uint32_t (slots.size() * entrySize + extra));
            putU32 (out, countAt, uint32_t ((getU32 (b, countAt) & ~0xFFu) | slots.size()));
            // Each slot takes 4 bytes of id and 24 of entry. One more slot adds 28, and removing a
            // two-slot effect gives -56, so the difference has to be signed.
            const auto grown = (int64_t (slots.size()) - int64_t (oldCount)) * int64_t (4 + entrySize);
            putU32 (out, totalLengthAt, uint32_t (int64_t (oldTotal) + grown));

            // The chunk has moved if the number of slots changed, so it is looked up again in out.
            // The new count must be in place by now, because the search begins behind the ids.
            const auto valuesAt = values (out);
            if (! valuesAt.has_value())
                return false;
            for (size_t m = 0; m < maskCount; ++m)
            {
                // Rebuilt from the slots' new positions: once a one-slot effect in slot 0 is
                // deleted, a bit that was set for slot 2 is written for slot 1.
                uint32_t mask = 0;
                for (size_t s = 0; s < slots.size(); ++s)
                    if (slots[s].masks[m])
                        mask |= 1u << s;
                putBits (out.data() + *valuesAt, bitOf (valueWidths.data(), m), valueWidths[m], mask);
            }
            b = std::move (out);
            return true;
        }

        // The number of entries of the effect starting at the slot; 0 when none starts there.
        size_t effectLength (size_t s) const
        {
            // For the ids A, 1, B the lengths are 2, 0, 1.
            if (s >= slots.size() || slots[s].id == secondHalfId)
                return 0;
            return s + 1 < slots.size() && slots[s + 1].id == secondHalfId ? 2 : 1;
        }

        // A position past the end counts as a start, which lets addEntry append.
        bool startsEffect (size_t s) const { return s >= slots.size() || slots[s].id != secondHalfId; }

        // The first slot of the effect that covers the slot.
        size_t firstSlotOf (size_t s) const
        {
            // Stops at slot 0 even when that slot holds a second half.
            while (s > 0 && ! startsEffect (s))
                --s;
            return s;
        }
    };
}

// An unreadable image counts as 0 entries, so the slot checks built on this refuse every slot.
uint32_t PedalImageEdits::entryCount (const Bytes& image)
{
    return hasHeader (image) ? getU32 (image, countAt) : 0;
}

std::optional<uint32_t> PedalImageEdits::effectIdAt (const Bytes& image, uint32_t slot)
{
    if (slot >= entryCount (image))
        return std::nullopt;
    return getU32 (image, idsAt + size_t (slot) * 4);
}

bool PedalImageEdits::setNameCharacter (Bytes& image, size_t index, uint8_t character)
{
    // The name ends at byte 35, right before the ids, so the index limit keeps a write out of
    // them.
    if (! hasHeader (image) || index >= nameLength)
        return false;
    image[nameAt + index] = character;
    return true;
}

bool PedalImageEdits::setSlotParam (Bytes& image, uint32_t slot, size_t paramIndex, uint32_t v)
{
    const auto at = entries (image);
    if (! at.has_value() || slot >= entryCount (image) || paramIndex >= paramWidths.size())
        return false;
    putBits (image.data() + *at + size_t (slot) * entrySize, firstParamBit + bitOf (paramWidths.data(), paramIndex),
             paramWidths[paramIndex], v);
    return true;
}

std::optional<uint32_t> PedalImageEdits::slotParam (const Bytes& image, uint32_t slot, size_t paramIndex)
{
    const auto at = entries (image);
    if (! at.has_value() || slot >= entryCount (image) || paramIndex >= paramWidths.size())
        return std::nullopt;
    return getBits (image.data() + *at + size_t (slot) * entrySize, firstParamBit + bitOf (paramWidths.data(), paramIndex),
                    paramWidths[paramIndex]);
}

bool PedalImageEdits::setSlotOn (Bytes& image, uint32_t slot, bool on)
{
    const auto at = entries (image);
    if (! at.has_value() || slot >= entryCount (image))
        return false;
    putBits (image.data() + *at + size_t (slot) * entrySize, switchBit, 1, on ? 1u : 0u);
    return true;
}

std::optional<bool> PedalImageEdits::slotOn (const Bytes& image, uint32_t slot)
{
    const auto at = entries (image);
    if (! at.has_value() || slot >= entryCount (image))
        return std::nullopt;
    return getBits (image.data() + *at + size_t (slot) * entrySize, switchBit, 1) != 0;
}

// Indexes 0 to 6 replace a whole mask, so the bits of all slots are overwritten together.
bool PedalImageEdits::setValue (Bytes& image, size_t index, uint32_t v)
{
    const auto at = values (image);
    if (! at.has_value() || index >= valueWidths.size())
        return false;
    putBits (image.data() + *at, bitOf (valueWidths.data(), index), valueWidths[index], v);
    return true;
}

std::optional<uint32_t> PedalImageEdits::value (const Bytes& image, size_t index)
{
    const auto at = values (image);
    if (! at.has_value() || index >= valueWidths.size())
        return std::nullopt;
    return getBits (image.data() + *at, bitOf (valueWidths.data(), index), valueWidths[index]);
}

// slot may equal the number of entries, which appends. The place of a second half is refused,
// since an entry put there would part the two units of an effect.
bool PedalImageEdits::addEntry (Bytes& image, uint32_t slot)
{
    auto list = Slots::read (image);
    if (! list.has_value() || list->slots.size() >= slotCount || slot > list->slots.size() || ! list->startsEffect (slot))
        return false;
    list->slots.insert (list->slots.begin() + slot, Slots::Slot {});
    return list->write (image);
}

// slot must be the first of its effect; a second half behind it is removed as well.
bool PedalImageEdits::deleteEntry (Bytes& image, uint32_t slot)
{
    auto list = Slots::read (image);
    if (! list.has_value())
        return false;
    const auto length = list->effectLength (slot);
    if (length == 0)
        return false;
    list->slots.erase (list->slots.begin() + slot, list->slots.begin() + long (slot + length));
    return list->write (image);
}

// With the ids A, 1, B, C, moving 0 to 2 finds that B ends at 3; less the two slots taken out that
// is 1, and the result is B, A, 1, C. Moving 3 to 1 finds first slot 0 and gives C, A, 1, B.
bool PedalImageEdits::moveEntry (Bytes& image, uint32_t from, uint32_t to)
{
    auto list = Slots::read (image);
    if (! list.has_value())
        return false;
    const auto length = list->effectLength (from);
    if (length == 0)
        return false;

    // `to` names the effect whose place the moved one takes, on the chain as it is now: the moved
    // effect goes in before it when it lies to the left, behind it when it lies to the right.
    const size_t count = list->slots.size();
    size_t at = 0; // where the moved slots go in, once they are taken out
    // A target to the left needs no correction, because the slots are taken out behind it. A
    // target to the right moves down by length.
    if (to < from)
        at = list->firstSlotOf (to);
    else if (to >= from + length)
        at = (to < count ? list->firstSlotOf (to) + list->effectLength (list->firstSlotOf (to)) : count) - length;
    else
        return false; // onto itself

    // Copied before the erase, which destroys the originals.
    std::vector<Slots::Slot> moved (list->slots.begin() + from, list->slots.begin() + long (from + length));
    list->slots.erase (list->slots.begin() + from, list->slots.begin() + long (from + length));
    list->slots.insert (list->slots.begin() + long (at), moved.begin(), moved.end());
    return list->write (image);
}

bool PedalImageEdits::retype (Bytes& image, uint32_t slot, uint32_t effectId)
{
    auto list = Slots::read (image);
    if (! list.has_value() || list->effectLength (slot) == 0)
        return false;

    auto& target = list->slots[slot];
    // The id is held twice, in full in the id list and as its low 29 bits in the entry, so both
    // are written. The fill comes before putBits, or it would wipe the id again; it also switches
    // the slot off.
    target.id = effectId;
    std::fill (target.entry.begin(), target.entry.end(), uint8_t { 0 });
    putBits (target.entry.data(), idBit, idWidth, effectId);

    const uint32_t category = effectId >> 24;
    bool firstRestrictedElsewhere = false;
    // The slot's own old bit does not count. If slot 1 has its bit in mask 3, retyping slot 4 to
    // 0x0B000010 sets the bit in mask 4 instead. Masks 0 to 2 keep what the slot had.
    for (size_t s = 0; s < list->slots.size(); ++s)
        if (s != slot && list->slots[s].masks[firstCategoryMask])
            firstRestrictedElsewhere = true;
    target.masks[firstCategoryMask] = category == 11 && ! firstRestrictedElsewhere;
    target.masks[firstCategoryMask + 1] = category == 11 && firstRestrictedElsewhere;
    target.masks[5] = category == 31;
    target.masks[6] = category == 30;
    return list->write (image);
}
