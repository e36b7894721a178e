/*
 * Turns effect entries into the bytes of the pedal's effect list file: build collects the
 * categories and writes one group for each, while record lays out an entry as a block of fixed
 * size.
 */
#include "sim/PedalEffectList.h"

#include <algorithm>
#include <map>

namespace PedalEffectList
{
    std::array<uint8_t, 26> record (const Entry& entry)
    {
        // Starting from zeros fills up short texts; a name of 13 characters has no closing zero.
        std::array<uint8_t, 26> bytes {};
        std::copy_n (entry.fileName.begin(), std::min<size_t> (entry.fileName.size(), 13), bytes.begin());
        std::copy_n (entry.version.begin(), std::min<size_t> (entry.version.size(), 4), bytes.begin() + 13);
        bytes[17] = entry.favorite ? 1 : 0;
        bytes[18] = entry.installed ? 1 : 0;
        for (int i = 0; i < 4; ++i)
            bytes[size_t (19 + i)] = uint8_t (entry.effectId >> (8 * i));
        std::copy (entry.trailer.begin(), entry.trailer.end(), bytes.begin() + 23);
        return bytes;
    }

    std::vector<uint8_t> build (const std::vector<Entry>& entries)
    {
        std::vector<uint32_t> categories;
        for (const auto& entry : entries)
            if (std::find (categories.begin(), categories.end(), entry.effectId >> 24) == categories.end())
                categories.push_back (entry.effectId >> 24);

        std::vector<uint8_t> file;
        for (const auto category : categories)
        {
            file.insert (file.end(), { 0x3E, 0x3E, 0x3E, 0x00 });
            for (int i = 0; i < 4; ++i)
                file.push_back (uint8_t (category >> (8 * i)));
            file.insert (file.end(), groupPadding, 0);
            // Going through all entries for each category gathers scattered ones and keeps their
            // order: ids 0x01000005, 0x02000001 and 0x01000007 give a group of two records, then a
            // group of one.
            for (const auto& entry : entries)
            {
                if (entry.effectId >> 24 != category)
                    continue;
                const auto bytes = record (entry);
                file.insert (file.end(), bytes.begin(), bytes.end());
            }
            file.insert (file.end(), { 0x3C, 0x3C, 0x3C, 0x00 });
        }
        return file;
    }
}
