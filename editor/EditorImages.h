#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The pictures of the editor's components, drawn in code at their pixel sizes and kept in the
// toolkit's image cache. Like every interface image they are shown at half their pixel size.
namespace EditorImages
{
    enum class Id
    {
        lampOff,           // 48 x 48
        lampOn,            // 48 x 48
        namePlateSingle,   // 240 x 32: pointed at both ends
        namePlateLeft,     // 240 x 32: pointed at the left, notched at the right
        namePlateRight,    // 240 x 32: notched at the left, pointed at the right
        switchUp,          // 104 x 104: foot switch
        switchPressed,     // 104 x 104
        outputIcon,        // 23 x 30 (shown at full size)
        emptySlotBand,     // 406 x 48
        missingEffect,     // 58 x 58: a question mark
        warning,           // 87 x 91: an exclamation mark in a triangle
        pressIcon,         // 28 x 48: an arrow onto a switch
        switchIcon,        // 28 x 26
        noteThirtySecond,  // 46 x 46, like every note symbol
        noteSixteenth,
        noteEighth,
        noteQuarter,
        noteHalf,
        noteDottedSixteenth,
        noteDottedEighth,
        noteDottedQuarter,
        noteDottedHalf,
        cursorNormal,      // 64 x 64, like every strip cursor: an arrow with a grabbing hand
        cursorInsert,      // with a plus sign
        cursorSlotsFull,   // with a prohibition sign
        cursorPick,        // with a waste bin
        cursorRange,       // with scissors
        inactiveSymbol,    // 60 x 64
        rangeSymbol,       // 60 x 60: white scissors on a dark rounded square
        insertionMarker    // 26 x 114: a red I-beam
    };

    // The image, made on first use and cached; message thread only.
    juce::Image get (Id id);

    // The pixel size that each image has.
    juce::Rectangle<int> sizeOf (Id id);

    // Draws the image at half its size times scale, its top-left corner at (x, y) pixels.
    void drawHalf (juce::Graphics& g, Id id, float x, float y, float scale = 1.0f);

    // A mouse cursor from a cursor image: shown at half size, hot spot at its top-left corner.
    juce::MouseCursor cursorFrom (Id id);
}
