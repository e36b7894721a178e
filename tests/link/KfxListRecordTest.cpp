#include "link/KfxListRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<uint8_t>;

    Bytes record (const std::string& name, const std::string& version, uint32_t effectId, uint8_t favorite = 0,
                  uint8_t installed = 1)
    {
        Bytes r (KfxListRecord::size, 0);
        std::copy (name.begin(), name.end(), r.begin());
        std::copy (version.begin(), version.end(), r.begin() + 13);
        r[17] = favorite;
        r[18] = installed;
        for (int i = 0; i < 4; ++i)
            r[static_cast<size_t> (19 + i)] = static_cast<uint8_t> (effectId >> (8 * i));
        r[23] = 0xA1; // not interpreted, but kept
        return r;
    }

    Bytes section (uint32_t category, const std::vector<Bytes>& records, size_t padding = 16)
    {
        Bytes s { 0x3E, 0x3E, 0x3E, 0x00 };
        for (int i = 0; i < 4; ++i)
            s.push_back (static_cast<uint8_t> (category >> (8 * i)));
        s.insert (s.end(), padding, 0);
        for (const auto& r : records)
            s.insert (s.end(), r.begin(), r.end());
        s.insert (s.end(), { 0x3C, 0x3C, 0x3C, 0x00 });
        return s;
    }

    Bytes join (std::initializer_list<Bytes> parts)
    {
        Bytes all;
        for (const auto& p : parts)
            all.insert (all.end(), p.begin(), p.end());
        return all;
    }

    std::vector<uint32_t> ids (const std::vector<KfxListRecord>& records)
    {
        std::vector<uint32_t> result;
        for (const auto& r : records)
            result.push_back (r.effectId());
        return result;
    }
}

TEST (KfxListRecord, ReadsItsFieldsAndKeepsTheBytes)
{
    const auto bytes = record ("DYNCOMP.KF2", "1.01", 0x01000010u, 1, 0);
    const auto r = KfxListRecord::fromBytes (bytes.data());
    EXPECT_EQ (r.fileName(), "DYNCOMP.KF2");
    EXPECT_EQ (r.versionText(), "1.01");
    EXPECT_TRUE (r.favorite());
    EXPECT_FALSE (r.installed());
    EXPECT_EQ (r.effectId(), 0x01000010u);
    EXPECT_EQ (Bytes (r.bytes.begin(), r.bytes.end()), bytes);

    const auto full = KfxListRecord::fromBytes (record ("ABCDEFGHIJKLM", "2.345", 7).data());
    EXPECT_EQ (full.fileName(), "ABCDEFGHIJKLM"); // 13 characters, no terminator
    EXPECT_EQ (full.versionText(), "2.34");
}

TEST (ParseRecordList, ReadsTheNonEmptyRecordsOfEverySection)
{
    const auto a = record ("A.KF2", "1.00", 0x01000001u);
    const auto empty = record ("", "", 0);
    const auto b = record ("B.KF2", "1.10", 0x02000002u, 1);
    const auto c = record ("C.KF2", "2.00", 0x02000003u);
    const auto file = join ({ Bytes { 'j', 'u', 'n', 'k' }, section (1, { a, empty }), Bytes (5, 0x55),
                              section (2, { b, c, b }) });

    const auto records = parseRecordList (file.data(), file.size());
    EXPECT_EQ (ids (records), (std::vector<uint32_t> { 0x01000001u, 0x02000002u, 0x02000003u, 0x02000002u }));
    ASSERT_EQ (records.size(), 4u);
    EXPECT_EQ (Bytes (records[1].bytes.begin(), records[1].bytes.end()), b);

    const juce::MemoryBlock asBlock (file.data(), file.size());
    EXPECT_EQ (parseRecordList (asBlock), records);
}

TEST (ParseRecordList, EdgesOfSectionsAndBuffers)
{
    const auto a = record ("A.KF2", "1.00", 11);
    // padding followed directly by the end marker
    EXPECT_TRUE (parseRecordList (section (1, {}).data(), section (1, {}).size()).empty());
    // tiny buffers
    EXPECT_TRUE (parseRecordList (Bytes { 0x3E, 0x3E, 0x3E }.data(), 3).empty());
    EXPECT_TRUE (parseRecordList (nullptr, 0).empty());
    // a marker at the very end, and one whose section number runs past the end
    EXPECT_TRUE (parseRecordList (Bytes { 0x3E, 0x3E, 0x3E, 0x00 }.data(), 4).empty());
    EXPECT_TRUE (parseRecordList (Bytes { 0x3E, 0x3E, 0x3E, 0x00, 1, 0 }.data(), 6).empty());

    // a first record that exactly ends the buffer is read; a further one needs a byte after it
    auto exact = join ({ Bytes { 0x3E, 0x3E, 0x3E, 0x00, 1, 0, 0, 0 }, a });
    EXPECT_EQ (parseRecordList (exact.data(), exact.size()).size(), 1u);
    auto two = join ({ exact, a });
    EXPECT_EQ (parseRecordList (two.data(), two.size()).size(), 1u);
    two.push_back (0);
    EXPECT_EQ (parseRecordList (two.data(), two.size()).size(), 2u);
    // a record cut short is not read
    exact.pop_back();
    EXPECT_TRUE (parseRecordList (exact.data(), exact.size()).empty());
}
