#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours of the editor's own components: the pedal faces, the effect strip and the effect
// chooser.
namespace EditorColours
{
    // Pedal faces.
    inline const juce::Colour pedalBody { 54, 66, 80 };
    inline const juce::Colour darkInk { 52, 59, 61 };
    inline const juce::Colour lightInk { 216, 247, 255 }; // also the display window
    inline const juce::Colour separator { 26, 30, 36 };
    inline const juce::Colour unitNumber { 203, 218, 222 };
    inline const juce::Colour unitNumberSelected { 247, 170, 103 };

    // Effect strip.
    inline const juce::Colour cable { 40, 47, 57 };
    inline const juce::Colour externalBadgeText { 216, 247, 255 };
    inline const juce::Colour rangeFill = juce::Colour (30, 97, 134).withAlpha (0.66f);
    inline const juce::Colour pickHighlight = juce::Colours::red;

    // Effect chooser.
    inline const juce::Colour chooserBackground { 41, 47, 57 };
    inline const juce::Colour chooserDivider { 45, 66, 80 };
    inline const juce::Colour chooserSelectedRow { 54, 66, 80 };
    inline const juce::Colour chooserText { 212, 236, 243 };
    inline const juce::Colour chooserLoadDisabled { 106, 118, 121 };
    inline const juce::Colour chooserNameEnabled = juce::Colours::white;
    inline const juce::Colour chooserNameDisabled { 85, 85, 85 };
}
