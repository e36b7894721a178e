/*
 * Reads the pedal's effect list by scanning for section markers and copying the fixed-size records
 * that follow each one. Records keep their raw bytes, and the accessors decode a field when asked.
 */
#include "link/KfxListRecord.h"

#include "link/ByteHelpers.h"

#include <cstring>

KfxListRecord KfxListRecord::fromBytes (const uint8_t* record) noexcept
{
    KfxListRecord result;
    // The caller must guarantee 26 readable bytes; parseRecordList checks this before calling.
    std::memcpy (result.bytes.data(), record, size);
    return result;
}

std::string KfxListRecord::fileName() const
{
    return stringFromBuffer (reinterpret_cast<const char*> (bytes.data() + fileNameOffset), static_cast<int> (fileNameWidth));
}

std::string KfxListRecord::versionText() const
{
    return stringFromBuffer (reinterpret_cast<const char*> (bytes.data() + versionTextOffset),
                             static_cast<int> (versionTextWidth));
}

uint32_t KfxListRecord::effectId() const noexcept { return readU32 (bytes.data() + effectIdOffset); }

std::vector<KfxListRecord> parseRecordList (const uint8_t* data, size_t size)
{
    std::vector<KfxListRecord> records;
    if (data == nullptr || size < 4)
        return records;

    // Positions are kept in 64 bits and every access is checked against size first.
    const uint64_t end = size;
    uint64_t p = 0;
    while (p + 4 <= end)
    {
        if (readU32 (data + p) != kfxListStartMarker)
        {
            ++p;
            continue;
        }

        // Skips the marker and the section number, 4 bytes each, then the zero padding. Near the
        // end q may pass the buffer; the checks below then read nothing.
        uint64_t q = p + 8;
        while (q < end && data[q] == 0)
            ++q;

        // The first record needs its 26 bytes; a further one also needs one byte after it.
        uint64_t r = q;
        // With 52 bytes left, the first record fits, but the second would need 26 + 26 + 1 = 53
        // and is not taken.
        for (bool first = true; r + KfxListRecord::size + (first ? 0 : 1) <= end && data[r] != '<'; first = false)
        {
            const auto record = KfxListRecord::fromBytes (data + r);
            if (record.effectId() != 0)
                records.push_back (record);
            r += KfxListRecord::size;
        }

        if (r + 4 > end)
            break;
        // The scan resumes behind the last record. As r is at least p + 8, the loop always
        // advances.
        p = r;
    }
    return records;
}

std::vector<KfxListRecord> parseRecordList (const juce::MemoryBlock& buffer)
{
    return parseRecordList (static_cast<const uint8_t*> (buffer.getData()), buffer.getSize());
}
