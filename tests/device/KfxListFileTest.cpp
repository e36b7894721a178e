/*
 * Checks how the edit of a single effect is planned on a record list and then written into its
 * bytes. Lists are built from entries; plan() chooses the kind of edit and the byte position of
 * the record, makeRecord() forms the new record from the one standing there, and applyInstalled()
 * writes it. The outcome is read back with parseRecordList(). plan() can itself lengthen the list
 * by a new group, so anything to be compared has to be saved before it is called.
 */
#include "device/KfxListFile.h"

#include "sim/PedalEffectList.h"

#include <gtest/gtest.h>

namespace
{
    using Kind = KfxListFile::Edit::Kind;
    using Command = KfxListCommand;
    using Entry = PedalEffectList::Entry;

    // The top byte of an id is its category: cat1 (5) is 0x01000005.
    constexpr uint32_t cat1 (uint32_t n) { return 0x01000000u | n; }

    Entry entry (uint32_t id, bool installed = true)
    {
        // The name comes from the low 16 bits, so cat1 (9) gives "E9.KF2".
        return { "E" + std::to_string (id & 0xFFFF) + ".KF2", "1.00", false, installed, id, { 1, 2, 3 } };
    }

    Entry freePlace (uint32_t id)
    {
        // Name, version and the last three bytes are filled with 0xFF, while the id keeps the
        // category in its top byte: 0x01FFFFFF is a free place in category 1.
        Entry free { std::string (13, '\xFF'), "\xFF\xFF\xFF\xFF", true, true, id, { 0xFF, 0xFF, 0xFF } };
        return free;
    }

    std::vector<uint32_t> idsOf (const KfxListFile& list)
    {
        std::vector<uint32_t> ids;
        // Parses the bytes afresh instead of asking the list for its groups, so the ids are those
        // a reader of the file would find.
        for (const auto& record : parseRecordList (list.getBytes().data(), list.size()))
            ids.push_back (record.effectId());
        return ids;
    }

    struct EditCase
    {
        const char* what;
        std::vector<Entry> list;
        uint32_t effectId;
        Command command;
        bool active;
        Kind expected;
        std::vector<uint32_t> idsAfter; // after the edit is applied; empty: unchanged
    };

    struct KfxListEditTest : ::testing::TestWithParam<EditCase>
    {
    };
}

TEST_P (KfxListEditTest, PlansAndAppliesTheEditOfOneEffect)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.what);
    KfxListFile list (PedalEffectList::build (c.list));
    // A copy, since both plan() and applyInstalled() can change the bytes.
    const auto before = list.getBytes();
    const auto idsBefore = idsOf (list);

    const auto edit = list.plan (c.effectId, c.command, c.active);
    ASSERT_EQ (edit.kind, c.expected);

    // Remove and modify are only planned here, not applied, so their cases expect the ids to stay
    // as they were.
    if (c.expected == Kind::replace || c.expected == Kind::restore || c.expected == Kind::insert)
    {
        // In an insert, the record at the planned position is only the pattern for the new one and
        // stays in the list.
        const auto record = KfxListFile::makeRecord (list.recordAt (edit.record), "NEW.KF2", "2.00", true, c.effectId);
        list.applyInstalled (edit, record);
    }
    EXPECT_EQ (idsOf (list), c.idsAfter.empty() ? idsBefore : c.idsAfter);
    if (! edit.groupAppended && c.expected != Kind::insert)
    {
        EXPECT_EQ (list.size(), before.size()) << "only a new group or an insert makes the list longer";
    }
}

// In the first case 12 passes 9 and stops at 20, so it goes between them. With a single record
// there is nothing to compare, and 12 lands in front of 5. A category without a group first gets
// one holding a free place, which is then filled; that is why those two cases expect a replace and
// not an insert.
INSTANTIATE_TEST_SUITE_P (
    Edits, KfxListEditTest,
    ::testing::Values (
        EditCase { "a new id goes in by ascending id after the first record", { entry (cat1 (5)), entry (cat1 (9)), entry (cat1 (20)) },
                   cat1 (12), Command::Add, true, Kind::insert, { cat1 (5), cat1 (9), cat1 (12), cat1 (20) } },
        EditCase { "the first record is not compared", { entry (cat1 (5)) }, cat1 (12), Command::Add, true, Kind::insert,
                   { cat1 (12), cat1 (5) } },
        EditCase { "a higher id goes last", { entry (cat1 (5)), entry (cat1 (9)) }, cat1 (30), Command::Add, true, Kind::insert,
                   { cat1 (5), cat1 (9), cat1 (30) } },
        EditCase { "an installed effect is left alone", { entry (cat1 (5)), entry (cat1 (9)) }, cat1 (9), Command::Add, true,
                   Kind::none, {} },
        EditCase { "a free first place is taken", { freePlace (0x01FFFFFF), entry (cat1 (5)) }, cat1 (7), Command::Add, true,
                   Kind::replace, { cat1 (7), cat1 (5) } },
        EditCase { "a removed effect installed again is restored", { entry (cat1 (5)), entry (cat1 (9), false) }, cat1 (9),
                   Command::Add, false, Kind::restore, {} },
        EditCase { "an update replaces the record", { entry (cat1 (5)), entry (cat1 (9)) }, cat1 (9), Command::Update, false,
                   Kind::replace, {} },
        EditCase { "an update of an effect not in the list does nothing", { entry (cat1 (5)) }, cat1 (9), Command::Update, false,
                   Kind::none, {} },
        EditCase { "remove finds the record in any group", { entry (0x02000001), entry (cat1 (9)) }, cat1 (9), Command::Remove,
                   false, Kind::remove, {} },
        EditCase { "remove of an effect not in the list does nothing", { entry (cat1 (5)) }, cat1 (9), Command::Remove, false,
                   Kind::none, {} },
        EditCase { "modify finds the record", { entry (cat1 (5)), entry (0x05000002) }, 0x05000002, Command::Modify, false,
                   Kind::modify, {} },
        EditCase { "a new category gets a group of its own", { entry (cat1 (5)) }, 0x07000001, Command::Add, true, Kind::replace,
                   { cat1 (5), 0x07000001 } },
        EditCase { "a removed effect whose category has no group gets one", { entry (cat1 (5)) }, 0x07000001, Command::Add,
                   false, Kind::replace, { cat1 (5), 0x07000001 } }));

TEST (KfxListFile, ANewGroupIsAddedAfterTheLastClosingMarkerInItsOwnLayout)
{
    auto content = PedalEffectList::build ({ entry (cat1 (5)) });
    content.insert (content.end(), { 0xAA, 0xBB }); // bytes after the last group stay after it
    KfxListFile list (content);

    const auto edit = list.plan (0x0B000042, Command::Add, true);
    ASSERT_TRUE (edit.groupAppended);
    ASSERT_EQ (edit.kind, Kind::replace);

    const auto& bytes = list.getBytes();
    // Where the new group has to begin: behind the old closing marker and ahead of the two extra
    // bytes.
    const size_t at = content.size() - 2;
    // The expected group is 78 bytes: 22 zeros, 6 for the opening marker and category, 20 zeros,
    // one free record of 26 and a closing marker of 4.
    std::vector<uint8_t> group (22, 0);
    group.insert (group.end(), { 0x3E, 0x3E, 0x3E, 0x00, 0x0B, 0x00 });
    group.insert (group.end(), 20, 0);
    std::vector<uint8_t> free (26, 0xFF);
    // The id sits at offset 19 of the record, lowest byte first: 0x0B000042 becomes 42 00 00 0B.
    free[19] = 0x42, free[20] = 0x00, free[21] = 0x00, free[22] = 0x0B;
    group.insert (group.end(), free.begin(), free.end());
    group.insert (group.end(), { 0x3C, 0x3C, 0x3C, 0x00 });
    ASSERT_EQ (bytes.size(), content.size() + group.size());
    EXPECT_EQ (std::vector<uint8_t> (bytes.begin() + std::ptrdiff_t (at), bytes.end() - 2), group);
    EXPECT_EQ (std::vector<uint8_t> (bytes.end() - 2, bytes.end()), (std::vector<uint8_t> { 0xAA, 0xBB }));
    // The planned position is that of the free record, 48 bytes into the new group, not that of
    // the group itself.
    EXPECT_EQ (edit.record, at + 22 + 6 + 20);

    // The record made for the effect keeps the free place's last three bytes.
    const auto record = KfxListFile::makeRecord (list.recordAt (edit.record), "NEW.KF2", "1.5", false, 0x0B000042);
    list.applyInstalled (edit, record);
    const auto records = parseRecordList (list.getBytes().data(), list.size());
    ASSERT_EQ (records.size(), 2u);
    EXPECT_EQ (records[1].fileName(), "NEW.KF2");
    EXPECT_EQ (records[1].versionText(), "1.5");
    // True although makeRecord() was given false, so that argument is not the installed mark.
    EXPECT_TRUE (records[1].installed());
    EXPECT_EQ (records[1].bytes[23], 0xFF);
}

TEST (KfxListFile, AnEmptyGroupOfTheCategoryIsPassedOver)
{
    // An opening marker, category 1, seven zeros and a closing marker: too short to hold a record
    // of 26 bytes.
    std::vector<uint8_t> content { 0x3E, 0x3E, 0x3E, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x3C, 0x3C, 0x3C, 0x00 };
    KfxListFile list (content);
    ASSERT_EQ (list.groups().size(), 1u);
    EXPECT_EQ (list.groups()[0].recordCount(), 0u);

    const auto edit = list.plan (cat1 (3), Command::Add, true);
    // The category matches, but the group has no record to fill or to insert beside, so a second
    // group is added and the empty one stays.
    EXPECT_TRUE (edit.groupAppended);
    EXPECT_EQ (edit.kind, Kind::replace);
    EXPECT_EQ (list.groups().size(), 2u);
}

TEST (KfxListFile, ARecordCutByTheEndOfTheFileIsNotAPlace)
{
    auto content = PedalEffectList::build ({ entry (cat1 (5)), entry (cat1 (9)) });
    // Of the last record 16 of 26 bytes remain. Its id would start at offset 19, so the cut takes
    // the id as well.
    content.resize (content.size() - 4 - 10); // the closing marker and part of the last record gone
    KfxListFile list (content);
    ASSERT_EQ (list.groups().size(), 1u);
    // A group without its closing marker still counts, but only with its whole records.
    EXPECT_EQ (list.groups()[0].recordCount(), 1u);
    EXPECT_EQ (list.plan (cat1 (9), Command::Remove, false).kind, Kind::none);
    EXPECT_EQ (list.recordAt (content.size()).effectId(), 0u) << "outside the bytes: an empty record";
}
