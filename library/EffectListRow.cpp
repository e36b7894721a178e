/*
 * Copies installed effect records into plain table rows, sorts the rows and works out the text for
 * their load. Null and unlisted records are left out while the rows are built. Sorting compares by
 * the chosen column and settles ties by the low bits of the effect id, for some columns after the
 * category. The functions keep no state of their own: the caller owns the vector, and an index
 * found in it holds only until the next sort or rebuild.
 */
#include "library/EffectListRow.h"

#include "online/KfxEffect.h"

#include <algorithm>
#include <cmath>

namespace EffectListRows
{
    namespace
    {
        // Drops the category byte: 0x05000012 gives 0x12. Ids that differ only in that byte
        // compare as equal here.
        uint32_t lowBits (const EffectListRow& row) { return row.effectId & 0xFFFFFFu; }

        bool categoryForwards (const EffectListRow& a, const EffectListRow& b)
        {
            if (a.categoryNumber != b.categoryNumber)
                return a.categoryNumber < b.categoryNumber;
            return lowBits (a) < lowBits (b);
        }

        // Not the exact reverse of categoryForwards: the categories descend, but the ids within
        // one still ascend.
        bool categoryBackwards (const EffectListRow& a, const EffectListRow& b)
        {
            if (a.categoryNumber != b.categoryNumber)
                return a.categoryNumber > b.categoryNumber;
            return lowBits (a) < lowBits (b);
        }

        int compareNames (const EffectListRow& a, const EffectListRow& b)
        {
            return juce::String::fromUTF8 (a.name.c_str()).compareIgnoreCase (juce::String::fromUTF8 (b.name.c_str()));
        }

        // Strict weak orderings, so that the sort is defined for any content.
        bool before (const EffectListRow& a, const EffectListRow& b, int columnId, bool forwards)
        {
            switch (columnId)
            {
                case EffectListColumn::category:
                    return forwards ? categoryForwards (a, b) : categoryBackwards (a, b);

                case EffectListColumn::effect:
                {
                    const auto order = compareNames (a, b);
                    // The comparison ignores case, so names that differ only in case count as
                    // equal and go on to the id.
                    if (order != 0)
                        return forwards ? order < 0 : order > 0;
                    return lowBits (a) < lowBits (b);
                }

                case EffectListColumn::power:
                    // Relies on makeRow having replaced loads that are not finite; a NaN would
                    // break the strict ordering that std::sort requires.
                    if (a.power != b.power)
                        return forwards ? a.power < b.power : a.power > b.power;
                    return lowBits (a) < lowBits (b);

                case EffectListColumn::use:
                    if (a.useCount != b.useCount)
                        return forwards ? a.useCount < b.useCount : a.useCount > b.useCount;
                    // Ties go by category and then by id, ascending in both directions of the
                    // sort.
                    return categoryForwards (a, b);

                case EffectListColumn::favourite:
                    if (a.favourite != b.favourite)
                        return forwards ? a.favourite : b.favourite;
                    return categoryForwards (a, b);

                default:
                    return false;
            }
        }
    }

    // The mask ignores the lowest bit of the top byte, so one comparison covers both values:
    // 0x1F000012 is masked to 0x1E000000, just like 0x1E000012.
    bool isListed (uint32_t effectId) { return (effectId & 0xFE000000u) != 0x1E000000u; }

    // Takes a record that can be changed, because getting the picture goes through write, in a
    // second step after the other fields are read.
    EffectListRow makeRow (KfxEffect& effect)
    {
        auto row = effect.read ([] (const KfxEffectFields& f)
        {
            EffectListRow fields;
            fields.categoryNumber = f.effectId >> 24;
            fields.category = f.categoryName;
            fields.name = f.getDisplayName (true);
            fields.comment = f.description;
            fields.power = std::isfinite (f.dspLoad) ? f.dspLoad : 0.0f;
            fields.useCount = f.useCount;
            fields.favourite = f.favorite;
            fields.state = f.installState;
            fields.effectId = f.effectId;
            fields.colour = juce::Colour (f.red, f.green, f.blue);
            return fields;
        });
        // Decoded once and kept in the record.
        if (const auto image = effect.write ([] (KfxEffectFields& f) { return f.picture.getImage(); }))
            row.icon = *image;
        return row;
    }

    std::vector<EffectListRow> fromEffects (const std::vector<KfxEffect*>& effects)
    {
        std::vector<EffectListRow> rows;
        rows.reserve (effects.size());
        // The id is read first, so an unlisted record is skipped before its picture is decoded.
        for (auto* effect : effects)
            if (effect != nullptr && isListed (effect->read ([] (const KfxEffectFields& f) { return f.effectId; })))
                rows.push_back (makeRow (*effect));
        return rows;
    }

    void sort (std::vector<EffectListRow>& rows, int columnId, bool forwards)
    {
        // Returning early is what keeps the order: std::sort is not stable, and with a comparison
        // that calls all rows equal it could still shuffle them.
        if (columnId < EffectListColumn::category || columnId > EffectListColumn::favourite
            || columnId == EffectListColumn::comment)
            return;
        std::sort (rows.begin(), rows.end(),
                   [columnId, forwards] (const EffectListRow& a, const EffectListRow& b) { return before (a, b, columnId, forwards); });
    }

    // A load of 30 on a capacity of 120 gives 0.25. The result is not limited to 1: a load of 150
    // gives 1.25.
    double capacityShare (float power, uint32_t capacity)
    {
        if (capacity == 0 || ! std::isfinite (power) || power <= 0.0f)
            return 0.0;
        return static_cast<double> (power) / capacity; // finite: a float over an integer of at least 1
    }

    juce::String powerText (float power, uint32_t capacity)
    {
        // Clamped before the conversion, so that a huge load cannot overflow the integer.
        const auto percent = std::min (capacityShare (power, capacity) * 100.0, 1.0e9);
        // The cast cuts off the fraction and does not round: a load of 2 on a capacity of 3 shows
        // "66%".
        return juce::String (static_cast<juce::int64> (percent)) + "%";
    }

    // A linear search that returns the first match.
    int indexOf (const std::vector<EffectListRow>& rows, uint32_t effectId)
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].effectId == effectId)
                return static_cast<int> (i);
        return -1;
    }
}
