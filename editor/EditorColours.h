#pragma once

#include "ui/Palette.h"

#include <juce_graphics/juce_graphics.h>

// The colours of the editor's own components: the pedal faces, the effect strip and the effect
// chooser.
namespace EditorColours
{
    // Pedal faces.
    inline const juce::Colour pedalBody = Palette::outline;
    inline const juce::Colour darkInk { 52, 59, 61 };
    inline const juce::Colour lightInk { 216, 247, 255 }; // also the display window
    inline const juce::Colour separator = Palette::pageBackground;
    inline const juce::Colour unitNumber { 203, 218, 222 };
    inline const juce::Colour unitNumberSelected = Palette::accent;

    // Effect strip.
    inline const juce::Colour cable = Palette::controlFace;
    inline const juce::Colour externalBadgeText = lightInk;
    inline const juce::Colour rangeFill = juce::Colour (30, 97, 134).withAlpha (0.66f);
    inline const juce::Colour pickHighlight = juce::Colours::red;

    // Effect chooser.
    inline const juce::Colour chooserBackground = Palette::panelBody;
    inline const juce::Colour chooserDivider { 45, 66, 80 };
    inline const juce::Colour chooserSelectedRow = Palette::outline;
    inline const juce::Colour chooserText = Palette::text;
    inline const juce::Colour chooserLoadDisabled { 106, 118, 121 };
    inline const juce::Colour chooserNameEnabled = juce::Colours::white;
    inline const juce::Colour chooserNameDisabled { 85, 85, 85 };
}
