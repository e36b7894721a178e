#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <vector>

struct KfxEffect;

// One row of the installed-effects table: what the table shows of one installed effect module,
// copied from its record when the rows are rebuilt.
struct EffectListRow
{
    uint32_t categoryNumber = 0; // the top byte of the effect id
    std::string category;
    std::string name;            // the display name, trimmed
    std::string comment;
    float power = 0.0f;          // processor load, in the unit of the pedal's capacity; always finite
    uint32_t useCount = 0;
    bool favourite = false;
    uint32_t state = 0;          // KfxInstallState
    uint32_t effectId = 0;
    juce::Colour colour;         // opaque
    juce::Image icon;            // invalid when the record has no picture
};

// The table's columns, by header id.
namespace EffectListColumn
{
    constexpr int category = 1;
    constexpr int effect = 2;
    constexpr int power = 3;
    constexpr int comment = 4;
    constexpr int use = 5;
    constexpr int favourite = 6;
}

namespace EffectListRows
{
    // Ids whose top byte is 0x1E or 0x1F belong to modules the table never lists.
    bool isListed (uint32_t effectId);

    // The row of an installed record. A load that is not a finite number counts as 0.
    EffectListRow makeRow (KfxEffect& effect);

    // The rows of the listed records, in list order.
    std::vector<EffectListRow> fromEffects (const std::vector<KfxEffect*>& effects);

    // Sorts by the column (rows that compare equal keep no defined order); the comment column and
    // unknown ids leave the rows as they are. The low 24 bits of the effect id break ties, always
    // ascending.
    void sort (std::vector<EffectListRow>& rows, int columnId, bool forwards);

    // The share of the pedal's capacity that a load takes: 0 when the capacity is 0; never
    // negative, never infinite.
    double capacityShare (float power, uint32_t capacity);

    // The Power column's text: the share in whole percent, "0%" for a capacity of 0.
    juce::String powerText (float power, uint32_t capacity);

    // The index of the row with the effect id, or -1.
    int indexOf (const std::vector<EffectListRow>& rows, uint32_t effectId);
}
