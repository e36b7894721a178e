/*
 * Compares two compatibility blocks, with the mask tests before the search through the levels.
 */
#include "online/KfxCompatibility.h"

bool KfxCompatibility::accepts (const KfxCompatibility& other) const
{
    if ((groupMask & other.groupMask) == 0)
        return false;

    const uint64_t common = levelMask & other.levelMask;
    if (common == 0 || minLevel < other.minLevel)
        return false;

    // Level masks 5 and 6 share only bit 2, so levels[2] decides: 3 against 3 accepts, 2 against 3
    // does not.
    for (size_t i = 0; i < levels.size(); ++i)
        if ((common & (uint64_t { 1 } << i)) != 0 && levels[i] >= other.levels[i])
            return true;
    return false;
}
