/*
 * Edits the pedal's effect list as one byte buffer in two steps: an edit is planned, then carried
 * out. Planning scans the buffer for groups, looks for the effect's record or category, and
 * returns the action with byte offsets; it may itself grow the buffer by a new group. Applying
 * writes or inserts a record at those offsets. They hold only until the next insertion, which
 * moves the bytes behind it.
 */
#include "device/KfxListFile.h"

#include "link/ByteHelpers.h"

#include <algorithm>
#include <array>

namespace
{
    constexpr std::array<uint8_t, 4> openingMarker { 0x3E, 0x3E, 0x3E, 0x00 };
    constexpr std::array<uint8_t, 4> closingMarker { 0x3C, 0x3C, 0x3C, 0x00 };
    // Where a group's records may begin, counted from its opening marker.
    constexpr size_t groupHeader = 8;
    // The layout of a group the program adds.
    constexpr size_t paddingBeforeGroup = 22;
    // The marker, two category bytes and these zeros put the first record 26 bytes after the
    // group's start. `groups` reads the first two zeros as the category's upper half.
    constexpr size_t paddingAfterCategory = 20;
    constexpr uint8_t recordEnd = '<';

    // For example, effect 0x05000010 belongs to category 5.
    uint32_t categoryOf (uint32_t effectId) { return effectId >> 24; }
}

std::vector<KfxListFile::Group> KfxListFile::groups() const
{
    std::vector<Group> found;
    const size_t n = bytes.size();
    size_t p = 0;
    while (p + openingMarker.size() <= n)
    {
        if (readU32 (bytes.data() + p) != kfxListStartMarker)
        {
            ++p;
            continue;
        }

        Group group;
        group.marker = p;
        group.category = p + groupHeader <= n ? readU32 (bytes.data() + p + 4) : 0;
        size_t q = std::min (p + groupHeader, n);
        // Skipping zeros lets groups with different padding be read, and means that a group's
        // first record must begin with a non-zero byte.
        while (q < n && bytes[q] == 0)
            ++q;
        size_t r = q;
        // Steps by whole records, so a `<` counts as the end only where a record would begin; one
        // inside a record is ignored.
        while (r + recordSize <= n && bytes[r] != recordEnd)
            r += recordSize;
        group.firstRecord = q;
        group.end = r;
        found.push_back (group);

        if (r + closingMarker.size() > n)
            break;
        p = std::max (r, p + 1);
    }
    return found;
}

std::vector<size_t> KfxListFile::recordsOf (const Group& group) const
{
    std::vector<size_t> offsets;
    for (size_t r = group.firstRecord; r + recordSize <= group.end; r += recordSize)
        offsets.push_back (r);
    return offsets;
}

KfxListRecord KfxListFile::recordAt (size_t offset) const
{
    // An offset without 26 bytes behind it yields a default record here, and `setRecord` ignores
    // it.
    if (offset + recordSize > bytes.size())
        return {};
    return KfxListRecord::fromBytes (bytes.data() + offset);
}

void KfxListFile::setRecord (size_t offset, const KfxListRecord& record)
{
    if (offset + recordSize <= bytes.size())
        std::copy (record.bytes.begin(), record.bytes.end(), bytes.begin() + std::ptrdiff_t (offset));
}

void KfxListFile::insertRecord (size_t offset, const KfxListRecord& record)
{
    if (offset <= bytes.size())
        bytes.insert (bytes.begin() + std::ptrdiff_t (offset), record.bytes.begin(), record.bytes.end());
}

void KfxListFile::appendGroup (uint32_t category, uint32_t effectId)
{
    size_t at = bytes.size();
    const auto last = std::find_end (bytes.begin(), bytes.end(), closingMarker.begin(), closingMarker.end());
    if (last != bytes.end())
        at = size_t (last - bytes.begin()) + closingMarker.size();

    std::vector<uint8_t> group (paddingBeforeGroup, 0);
    group.insert (group.end(), openingMarker.begin(), openingMarker.end());
    group.push_back (uint8_t (category & 0xFF));
    group.push_back (uint8_t ((category >> 8) & 0xFF));
    group.insert (group.end(), paddingAfterCategory, 0);
    KfxListRecord free;
    // The first byte 0xFF marks the place as free and also stops the zero skipping in `groups`;
    // the id lets a search by id find it.
    free.bytes.fill (freePlace);
    writeU32LE (effectId, free.bytes.data() + KfxListRecord::effectIdOffset);
    group.insert (group.end(), free.bytes.begin(), free.bytes.end());
    group.insert (group.end(), closingMarker.begin(), closingMarker.end());

    bytes.insert (bytes.begin() + std::ptrdiff_t (at), group.begin(), group.end());
}

KfxListFile::Edit KfxListFile::plan (uint32_t effectId, KfxListCommand command, bool active)
{
    if (auto edit = planOnce (effectId, command, active))
        return *edit;
    if (command != KfxListCommand::Add)
        return {};

    // Also reached without `active` when the category has groups but none holds the id. In a
    // well-formed list the second planning finds the free place just added and returns a replace
    // for it.
    appendGroup (categoryOf (effectId), effectId);
    auto edit = planOnce (effectId, command, active).value_or (Edit {});
    edit.groupAppended = true;
    return edit;
}

std::optional<KfxListFile::Edit> KfxListFile::planOnce (uint32_t effectId, KfxListCommand command, bool active) const
{
    const bool installing = command == KfxListCommand::Add || command == KfxListCommand::Update;
    for (const auto& group : groups())
    {
        if (installing && group.category != categoryOf (effectId))
            continue;

        const auto records = recordsOf (group);
        if (installing && active)
        {
            if (! records.empty())
                return decide (records, 0, effectId, command, active);
            continue; // an empty group
        }

        for (size_t i = 0; i < records.size(); ++i)
        {
            if (recordAt (records[i]).effectId() != effectId)
                continue;
            if (command == KfxListCommand::Modify)
                return Edit { Edit::Kind::modify, records[i], 0, false };
            if (command == KfxListCommand::Remove)
                return Edit { Edit::Kind::remove, records[i], 0, false };
            return decide (records, i, effectId, command, active);
        }
    }
    return std::nullopt;
}

KfxListFile::Edit KfxListFile::decide (const std::vector<size_t>& records, size_t found, uint32_t effectId,
                                       KfxListCommand command, bool active) const
{
    const auto place = records[found];
    const auto record = recordAt (place);
    // Tested before the ids, because a free place from `appendGroup` already carries the effect's
    // id and would otherwise count as installed.
    if (command == KfxListCommand::Update || record.bytes[0] == freePlace)
        return { Edit::Kind::replace, place, place, false };
    if (! record.installed() && ! active)
        return { Edit::Kind::restore, place, place, false };
    // A record found by its id gets no further than this; only a fresh install whose group starts
    // with another effect goes on to the insertion.
    if (record.effectId() == effectId)
        return {}; // installed already

    // By ascending id among the records after the one found (which is not compared itself).
    size_t insertAt = place;
    // The last smaller id decides. With ids 10, 20, 40 at offsets 100, 126, 152 and a new id 30,
    // `insertAt` becomes 126 + 26 = 152, in front of 40. If no later record has a smaller id, it
    // stays at the found record and the new one goes in before that.
    for (size_t i = found + 1; i < records.size(); ++i)
    {
        const auto id = recordAt (records[i]).effectId();
        if (id == effectId)
            return {};
        if (id != 0 && id < effectId)
            insertAt = records[i] + recordSize;
    }
    return { Edit::Kind::insert, place, insertAt, false };
}

KfxListRecord KfxListFile::makeRecord (const KfxListRecord& from, const std::string& fileName, const std::string& versionText,
                                       bool favorite, uint32_t effectId)
{
    KfxListRecord record = from;
    copyToFixedField (fileName, record.bytes.data() + KfxListRecord::fileNameOffset, int (KfxListRecord::fileNameWidth));
    copyToFixedField (versionText, record.bytes.data() + KfxListRecord::versionTextOffset, int (KfxListRecord::versionTextWidth));
    record.setFavorite (favorite);
    record.setInstalled (true);
    writeU32LE (effectId, record.bytes.data() + KfxListRecord::effectIdOffset);
    return record;
}

void KfxListFile::applyInstalled (const Edit& edit, const KfxListRecord& installed)
{
    switch (edit.kind)
    {
        case Edit::Kind::replace:
            setRecord (edit.record, installed);
            break;
        case Edit::Kind::restore:
        {
            // `installed` is not used here: the old record keeps its file name, version and
            // favourite flag and only gets its installed flag back.
            auto record = recordAt (edit.record);
            record.setInstalled (true);
            setRecord (edit.record, record);
            break;
        }
        case Edit::Kind::insert:
            insertRecord (edit.insertAt, installed);
            break;
        // A modify or remove changes nothing here; `recordAt` and `setRecord` are the means to
        // carry it out.
        case Edit::Kind::none:
        case Edit::Kind::modify:
        case Edit::Kind::remove:
            break;
    }
}
