#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours of the Effect page, the installed-effects table, the Effect Pool and the effect
// properties that no other page uses; the shared ones are in ui/Palette.h.
namespace EffectPageColours
{
    inline const juce::Colour gaugeText { 225, 248, 254 };
    inline const juce::Colour gaugeUsed { 33, 145, 175 };
    inline const juce::Colour gaugeFree { 30, 97, 134 };

    inline const juce::Colour highlight { 0, 255, 255 };     // the selected row and the drop outline
    inline const juce::Colour oddRowCells { 33, 38, 45 };
    inline const juce::Colour secondaryText { 153, 153, 153 }; // comments and use counts
    inline const juce::Colour powerBar = juce::Colours::white.withAlpha (0.23f);

    inline const juce::Colour poolIncompatible { 20, 20, 20 };
    inline const juce::Colour poolNew = juce::Colours::white;
    inline const juce::Colour poolDeleted { 244, 215, 90 };
    inline const juce::Colour poolInstalled { 169, 169, 169 };
    inline const juce::Colour poolBadge { 244, 215, 90 };
    inline const juce::Colour poolDropIndicator { 246, 171, 109 };

    inline const juce::Colour infoText { 166, 166, 166 };
    inline const juce::Colour loadButtonText { 42, 50, 63 };
}
