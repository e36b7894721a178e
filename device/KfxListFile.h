#pragma once

#include "link/KfxListRecord.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What an effect-list edit does with an effect.
enum class KfxListCommand : uint32_t
{
    Modify = 0, // rewrite the favourite flag of its record
    Remove = 1, // mark its record removed (the record stays)
    Add = 2,    // install it
    Update = 3, // replace it by a newer version
};

// The pedal's effect list file, held for editing. It is made of groups, one per effect category:
// the opening marker ">>>\0", the category (little-endian, read as a u32), zero bytes, 26-byte
// records up to the closing marker "<<<\0". A record whose first byte is 0xFF is a free place.
// Groups are found as parseRecordList finds them, so that an edit sees the records the reader
// sees; every offset is checked against the bytes there.
class KfxListFile
{
public:
    static constexpr size_t recordSize = KfxListRecord::size;
    static constexpr uint8_t freePlace = 0xFF;

    struct Group
    {
        size_t marker = 0;      // offset of the opening marker
        uint32_t category = 0;
        size_t firstRecord = 0; // offset of the first record
        size_t end = 0;         // offset after the last record (the closing marker, normally)

        size_t recordCount() const { return (end - firstRecord) / recordSize; }
    };

    // What an edit does for one effect (see plan).
    struct Edit
    {
        enum class Kind
        {
            none,    // nothing to change (already installed, or no record to change)
            modify,  // rewrite the favourite flag of the record at `record`
            remove,  // clear the installed flag of the record at `record`
            replace, // a new record takes the place at `record`
            restore, // set the installed flag of the record at `record` again
            insert   // a new record, made from the one at `record`, goes in at `insertAt`
        };

        Kind kind = Kind::none;
        size_t record = 0;
        size_t insertAt = 0;
        bool groupAppended = false; // plan added a group for the effect's category
    };

    KfxListFile() = default;
    explicit KfxListFile (std::vector<uint8_t> content) : bytes (std::move (content)) {}

    const std::vector<uint8_t>& getBytes() const noexcept { return bytes; }
    size_t size() const noexcept { return bytes.size(); }

    std::vector<Group> groups() const;
    KfxListRecord recordAt (size_t offset) const;
    void setRecord (size_t offset, const KfxListRecord& record);
    void insertRecord (size_t offset, const KfxListRecord& record);

    // Adds a group of the category after the last closing marker (at the end when there is none):
    // 22 zero bytes, the opening marker, the category in two bytes, 20 zero bytes, one free record
    // that carries the effect id, the closing marker.
    void appendGroup (uint32_t category, uint32_t effectId);

    // Decides what an edit of the effect does and where. For Add and Update the groups of the
    // effect's category are searched (with active, a fresh install, each group's first record is
    // taken and the effect goes in by ascending id); Modify and Remove search every group for the
    // id. An Add that finds no group of its category appends one and plans again.
    Edit plan (uint32_t effectId, KfxListCommand command, bool active);

    // The record an installed effect gets: bytes 23..25 from `from`, the rest from the arguments.
    static KfxListRecord makeRecord (const KfxListRecord& from, const std::string& fileName, const std::string& versionText,
                                     bool favorite, uint32_t effectId);

    // Applies a replace, restore or insert of `plan` once the effect's file is on the pedal.
    void applyInstalled (const Edit& edit, const KfxListRecord& installed);

private:
    // The edit, or nothing when no record was found for it.
    std::optional<Edit> planOnce (uint32_t effectId, KfxListCommand command, bool active) const;
    // What to do with the record at records[found] of a group.
    Edit decide (const std::vector<size_t>& records, size_t found, uint32_t effectId, KfxListCommand command, bool active) const;
    std::vector<size_t> recordsOf (const Group& group) const;

    std::vector<uint8_t> bytes;
};
