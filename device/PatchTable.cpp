/*
 * Converts between a patch index and its bank, group and position, and builds the number text from
 * those parts. The layout fields come from outside and may be zero, so the text falls back to a
 * plain index when they cannot be used as divisors.
 */
#include "device/PatchTable.h"

#include <iomanip>

namespace
{
    constexpr int minimumIndexDigits = 3;
    constexpr uint32_t lastLetter = 25;

    std::string zeroFilledIndex (uint64_t value)
    {
        std::ostringstream out;
        // The width is a minimum: 7 becomes 007, while 1000 keeps its four digits.
        out << std::setw (minimumIndexDigits) << std::setfill ('0') << value;
        return out.str();
    }
}

bool PatchTable::toBankGroupPosition (uint32_t index, uint32_t* bank, uint32_t* group, uint32_t* position) const
{
    if (patchesPerGroup == 0 || patchesPerBank == 0)
        return false;

    // With 8 patches per bank and 4 per group, index 13 is bank 1 with 5 left over, which is group
    // 1, position 1.
    const uint32_t inBank = index % patchesPerBank;
    if (bank != nullptr)
        *bank = index / patchesPerBank;
    if (group != nullptr)
        *group = inBank / patchesPerGroup;
    if (position != nullptr)
        *position = inBank % patchesPerGroup;
    return true;
}

uint32_t PatchTable::toIndex (uint32_t bank, uint32_t group, uint32_t position) const
{
    return uint32_t (patchesPerBank) * bank + uint32_t (patchesPerGroup) * group + position;
}

void PatchTable::renumber()
{
    for (size_t i = 0; i < patches.size(); ++i)
    {
        auto& patch = patches[i];
        // Compared before the old number is overwritten on the next line.
        patch.modified = patch.number != i ? 1 : 0;
        patch.number = uint32_t (i);
    }
}

std::string PatchTable::getPatchNumberText (uint32_t index) const
{
    // Widened to 64 bits so that adding 1 to the highest index cannot wrap to 0.
    if (numberingMode != bankGroupPosition)
        return zeroFilledIndex (uint64_t (index) + (numberingMode == indexFromOne ? 1 : 0));

    uint32_t bank = 0, group = 0, position = 0;
    if (! toBankGroupPosition (index, &bank, &group, &position))
        return zeroFilledIndex (uint64_t (index) + 1);

    std::ostringstream out;
    formatPatchNumberPart (out, bankBase + bank, bankWidth, int (bankStyle));
    formatPatchNumberPart (out, groupBase + group, groupWidth, int (groupStyle));
    formatPatchNumberPart (out, positionBase + position, positionWidth, int (positionStyle));
    return out.str();
}

void PatchTable::formatPatchNumberPart (std::ostringstream& out, uint32_t value, int width, int style)
{
    if (style == hidden)
        return;

    std::ostringstream part;
    if (style == decimal)
    {
        part << std::setw (width) << std::setfill ('0') << value;
    }
    else
    {
        // Counts from 0: 0 is the first letter, 25 the last, and anything above shows a dash.
        const char letter = value > lastLetter ? '-' : char ((style == lowerLetter ? 'a' : 'A') + value);
        part << std::setw (width) << std::setfill (' ') << letter;
    }

    const auto text = part.str();
    // The colon goes in only when an earlier part has been written, so hidden parts leave no stray
    // separator.
    if (! text.empty() && out.tellp() > 0)
        out << ':';
    out << text;
}
