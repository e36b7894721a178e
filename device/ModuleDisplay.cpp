/*
 * Decodes what the pedal shows for its effects: looper texts into states, reply bodies into fixed
 * 14-byte items, and value texts into note codes with a count. `readItems` cuts a reply into
 * items, whose raw text `getText` turns into a string and `decodeNote` can examine for a note. The
 * functions share no changing state, so they can be called in any order.
 */
#include "device/ModuleDisplay.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace LooperState
{
    std::optional<uint32_t> fromText (const std::string& text)
    {
        static const std::pair<const char*, uint32_t> names[] = {
            { "NO_DATA", noData }, { " ", idle }, { "", idle }, { "PRECOUNT", precount }, { "REC", rec },
            { "PLAY", play }, { "ODUB", overdub }, { "FINISH", finish }, { "FADE OUT", fadeOut }, { "STOP", stop },
        };
        for (const auto& [name, state] : names)
            if (text == name)
                return state;
        return std::nullopt;
    }
}

namespace DisplayReply
{
    std::string Item::getText() const
    {
        // A text that fills all 10 bytes has no 0 byte, so the array's end bounds the search.
        const auto* end = std::find (std::begin (text), std::end (text), uint8_t { 0 });
        return std::string (std::begin (text), end);
    }

    Note decodeNote (const uint8_t* text, size_t width)
    {
        constexpr uint8_t firstNote = 22, lastNote = 26;
        constexpr size_t examined = 5;

        Note note;
        if (width == 0 || text[0] < firstNote || text[0] > lastNote)
            return note;

        note.code = text[0];
        bool counting = false;
        // The bytes 23, space, `x`, `1`, `2` give code 23 and count 12; 24 followed by `.` gives
        // 24 * 256 + 46 = 6190.
        for (size_t i = 1; i < std::min (width, examined) && text[i] != 0; ++i)
        {
            const auto byte = text[i];
            if (byte == ' ')
                continue;
            if (byte == 'x')
                counting = true;
            else if (counting)
                note.count = static_cast<uint8_t> (note.count * 10 + byte - '0');
            else
                note.code = note.code << 8 | byte;
        }
        return note;
    }

    std::vector<Item> readItems (const std::vector<uint8_t>& body, size_t dataStart)
    {
        std::vector<Item> items;
        // Without this check the unsigned `body.size() - pos` below would wrap to a huge number
        // and the loop would read past the body.
        if (dataStart > body.size())
            return items;
        for (size_t pos = dataStart; body.size() - pos >= itemSize; pos += itemSize)
        {
            Item item;
            item.unit = body[pos];
            item.index = body[pos + 1];
            item.kind = body[pos + 2];
            // Byte 3 of an item is skipped: the text fills bytes 4 to 13.
            std::memcpy (item.text, body.data() + pos + 4, textWidth);
            items.push_back (item);
        }
        return items;
    }
}
