#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor page's pictures, drawn in code at their pixel sizes and cached; shown at half size.
namespace EditorPageImages
{
    enum class Button
    {
        add,    // 82 x 68
        remove, // the DELETE button, 68 x 68 like the others
        clip,
        save,
        saveUnsaved, // SAVE while the patch has unsaved edits
        tap,
        tuner,
        fullSize // 48 x 48
    };

    enum class State
    {
        normal,
        over,
        down,
        disabled
    };

    // The header panel, 1656 x 168: the panel colour with a light rounded window (x 457..1428,
    // y 23..144) that lies behind the effect strip at half size.
    juce::Image headerPanel();

    juce::Image get (Button button, State state);
    juce::Rectangle<int> sizeOf (Button button);
}
