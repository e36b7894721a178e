#pragma once

#include <juce_graphics/juce_graphics.h>

// The program's named colours. Page code takes its colours from here (or from a named colour of its
// own page), never from literals.
namespace Palette
{
    // The interface's base colours.
    inline const juce::Colour background     { 28, 32, 38 };    // windows, dialogs, menus
    inline const juce::Colour text           { 212, 236, 243 }; // text on the background
    inline const juce::Colour outline        { 54, 66, 80 };    // bars and outlines
    inline const juce::Colour panelBody      { 41, 47, 57 };
    inline const juce::Colour panelHeading   { 54, 66, 79 };    // a panel's heading band
    inline const juce::Colour pageBackground { 26, 30, 36 };

    // Shared accents.
    inline const juce::Colour accent         { 247, 170, 103 }; // selection, focus, lit tabs
    inline const juce::Colour stateNotice    { 166, 166, 166 }; // the device-state notice, dim marks
    inline const juce::Colour windowTitle    { 211, 211, 211 }; // the title bar of windows
    inline const juce::Colour controlFace    { 40, 47, 57 };    // buttons, combo boxes, list rows
    inline const juce::Colour dimText        { 140, 140, 140 }; // combo box text, caret, progress
    inline const juce::Colour spinner        { 128, 128, 128 };
}
