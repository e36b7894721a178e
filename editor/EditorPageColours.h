/*
 * Names the colours with which the editor page paints its header and clipboard; those taken from
 * Palette follow a change made there.
 */
#pragma once

#include "ui/Palette.h"

#include <juce_graphics/juce_graphics.h>

// The colours of the editor page's header and of the clipboard.
namespace EditorPageColours
{
    // Header.
    inline const juce::Colour headerText { 225, 248, 254 };
    // The four caption colours go to the tool buttons in setupToolButton(). SAVE also wears
    // captionDown while the patch has unsaved changes.
    inline const juce::Colour caption { 223, 248, 254 };
    inline const juce::Colour captionDisabled { 42, 46, 54 };
    inline const juce::Colour captionDown = Palette::accent;
    inline const juce::Colour captionOver = juce::Colours::white;
    inline const juce::Colour tempoEditorText { 39, 45, 47 };
    inline const juce::Colour tempoEditorOutline { 52, 59, 61 };
    // The used colour fills the processor bar from the left, the free colour the rest.
    inline const juce::Colour processorUsed { 33, 145, 175 };
    inline const juce::Colour processorFree { 30, 97, 134 };
    inline const juce::Colour stripArrow = Palette::controlFace;
    inline const juce::Colour panel = Palette::outline;
    inline const juce::Colour panelWindow { 223, 248, 255 };

    // Clipboard.
    inline const juce::Colour cell { 113, 137, 152 };
    inline const juce::Colour mark { 246, 171, 109 }; // selection outline, drop bar, file-drop frame
    inline const juce::Colour loadText { 51, 64, 75 };
    inline const juce::Colour overload { 139, 0, 0 };
    inline const juce::Colour strip = Palette::controlFace;
    inline const juce::Colour header = Palette::panelHeading;
}
