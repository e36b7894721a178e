#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One parameter's display as the pedal shows it: its name and its value text. A value that is a note
// length carries the note's code and how many of them.
struct DisplayItem
{
    std::string name;
    std::string valueText;
    uint32_t noteCode = 0;
    uint8_t noteCount = 0;
    uint8_t boldValue = 0;
    uint8_t inverseName = 0;
    uint8_t pedalMark = 0;

    bool operator== (const DisplayItem&) const = default;
};

// The display of one unit (effect slot) of the editing patch.
struct ModuleDisplay
{
    uint32_t state = 0;             // the looper state of a looper unit (LooperState)
    std::vector<DisplayItem> items; // indexed by parameter number minus 2

    bool operator== (const ModuleDisplay&) const = default;
};

namespace LooperState
{
    constexpr uint32_t noData = 0;
    constexpr uint32_t idle = 1;
    constexpr uint32_t precount = 2;
    constexpr uint32_t rec = 3;
    constexpr uint32_t play = 4;
    constexpr uint32_t overdub = 5;
    constexpr uint32_t finish = 6;
    constexpr uint32_t fadeOut = 7;
    constexpr uint32_t stop = 8;

    // The state a looper unit's display text stands for; nothing for any other text.
    std::optional<uint32_t> fromText (const std::string& text);
}

// The display values of "FX Display Param" replies: items of 14 bytes, one after the other.
namespace DisplayReply
{
    constexpr size_t itemSize = 14;
    constexpr size_t textWidth = 10;
    // Units of a patch; displayParams never grows past them.
    constexpr size_t unitCount = 9;

    struct Item
    {
        uint8_t unit = 0;
        uint8_t index = 0;     // parameter number: 0 the unit itself, 2 and above its parameters
        uint8_t kind = 0;      // bit 0: a name (else a value); bits 1-3: bold, inverse, pedal mark
        uint8_t text[textWidth] {};

        // The text up to its first 0 byte.
        std::string getText() const;
    };

    struct Note
    {
        uint32_t code = 0;
        uint8_t count = 0;
    };

    // The note a value text stands for: only a text whose first byte is 22 to 26 is a note. Its
    // following bytes (up to the fifth, until a 0 byte) are shifted into the code, except that a
    // space is skipped and an "x" makes the digits after it the count.
    Note decodeNote (const uint8_t* text, size_t width);

    // The items of a reply body from the data start; a partial item at the end is ignored.
    std::vector<Item> readItems (const std::vector<uint8_t>& body, size_t dataStart);
}
