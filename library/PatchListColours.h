#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The colours of the patch list and of its dialogs.
namespace PatchListColours
{
    // Number and name cells, by bank (bank mod 10), for even and for odd rows.
    inline const std::array<juce::Colour, 10> bankEven {
        juce::Colour (112, 142, 194), juce::Colour (140, 126, 194), juce::Colour (166, 118, 194),
        juce::Colour (206, 106, 156), juce::Colour (253, 142, 105), juce::Colour (253, 186, 105),
        juce::Colour (208, 233, 115), juce::Colour (121, 193, 115), juce::Colour (105, 178, 179),
        juce::Colour (104, 165, 179)
    };
    inline const std::array<juce::Colour, 10> bankOdd {
        juce::Colour (99, 120, 155),  juce::Colour (123, 113, 159), juce::Colour (138, 105, 157),
        juce::Colour (165, 97, 131),  juce::Colour (210, 135, 110), juce::Colour (210, 165, 110),
        juce::Colour (177, 193, 114), juce::Colour (106, 155, 102), juce::Colour (89, 137, 139),
        juce::Colour (88, 129, 139)
    };

    inline const juce::Colour oddCommentCell (33, 38, 45);
    inline const juce::Colour selectionOutline (246, 171, 109); // also the drop marks
    inline const juce::Colour numberText (255, 255, 255);
    inline const juce::Colour nameText (255, 255, 255);
    inline const juce::Colour commentText (153, 153, 153);
    inline const juce::Colour commentEditingBackground (200, 210, 225);
    // While a cell is edited: the name in light text on a dark box, the comment in dark text on its
    // light box.
    inline const juce::Colour nameEditingText (255, 255, 255);
    inline const juce::Colour nameEditingBackground (28, 32, 38);
    inline const juce::Colour commentEditingText (28, 32, 38);

    // The save dialog's arrows, by button state, and its arrow between the two patches.
    inline const juce::Colour triangleNormal (225, 248, 255);
    inline const juce::Colour triangleOver (255, 255, 255);
    inline const juce::Colour trianglePressed (248, 169, 96);
    inline const juce::Colour triangleDisabled (42, 46, 54);
    inline const juce::Colour saveArrow (213, 225, 228);

    // The warning sign of a patch that lacks effects.
    inline const juce::Colour warningFill (247, 148, 29);
    inline const juce::Colour warningMark (40, 32, 24);

    // The colour of a row's number and name cells.
    inline juce::Colour bankColour (int row, int patchesPerBank)
    {
        // A layout of no banks counts every row as bank 0.
        const auto bank = patchesPerBank > 0 && row >= 0 ? (row / patchesPerBank) % 10 : 0;
        return ((row & 1) == 0 ? bankEven : bankOdd)[static_cast<size_t> (bank)];
    }
}
