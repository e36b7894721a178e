/*
 * Converts between a list of effect entries and the bytes of the list file. build groups the
 * entries by the top byte of their effect id and has record lay out each one; parse looks for
 * opening markers and has entryOf read the records behind them. record and entryOf use the same
 * byte offsets, so a change to one needs the same change in the other. Entries of different
 * categories that were interleaved come back grouped.
 */
#include "sim/PedalEffectList.h"

#include <algorithm>
#include <map>

namespace PedalEffectList
{
    namespace
    {
        constexpr uint8_t openingMarker[] { 0x3E, 0x3E, 0x3E, 0x00 };
        constexpr size_t groupHead = 8; // the marker and the category
        constexpr size_t recordSize = 26;
        constexpr uint8_t closingByte = 0x3C, freePlace = 0xFF;

        // Stops at the first zero or at width, so text that fills its field needs no terminator.
        std::string field (const uint8_t* bytes, size_t width)
        {
            std::string text;
            for (size_t i = 0; i < width && bytes[i] != 0; ++i)
                text.push_back (char (bytes[i]));
            return text;
        }

        Entry entryOf (const uint8_t* bytes)
        {
            Entry entry;
            entry.fileName = field (bytes, 13);
            entry.version = field (bytes + 13, 4);
            entry.favorite = bytes[17] != 0;
            entry.installed = bytes[18] != 0;
            for (int i = 0; i < 4; ++i)
                entry.effectId |= uint32_t (bytes[19 + i]) << (8 * i);
            std::copy_n (bytes + 23, entry.trailer.size(), entry.trailer.begin());
            return entry;
        }
    }

    // Text longer than its field is cut, and shorter text is followed by the zeros the array
    // starts with. The id 0x0B000020 goes out as 20 00 00 0B in bytes 19 to 22.
    std::array<uint8_t, 26> record (const Entry& entry)
    {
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

    // Ids with the top bytes 1, 2, 1 give two groups, the first with two records: 2 * (20 + 4) + 3
    // * 26 = 126 bytes. An empty list gives an empty file.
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

    std::vector<Entry> parse (const std::vector<uint8_t>& file)
    {
        std::vector<Entry> entries;
        auto at = file.begin();
        while ((at = std::search (at, file.end(), std::begin (openingMarker), std::end (openingMarker))) != file.end())
        {
            auto pos = size_t (at - file.begin()) + groupHead;
            while (pos < file.size() && file[pos] == 0)
                ++pos;
            // The size test comes first, so file[pos] is read only inside the file and a cut-off
            // last record is dropped.
            for (; pos + recordSize <= file.size() && file[pos] != closingByte; pos += recordSize)
            {
                auto entry = entryOf (file.data() + pos);
                if (file[pos] != freePlace && entry.effectId != 0)
                    entries.push_back (std::move (entry));
            }
            // pos can lie past the end when a marker sits in the last bytes, hence the min.
            // Otherwise it is at least 8 past the marker, so the search moves on.
            at = file.begin() + long (std::min (pos, file.size()));
        }
        return entries;
    }
}
