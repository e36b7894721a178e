#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours of the navigation bar's pictures and of the Preferences.
namespace NavBarColours
{
    inline const juce::Colour accent    { 215, 92, 61 };   // pressed states, the ticked radio button
    inline const juce::Colour metal     { 143, 159, 167 }; // icons at rest
    inline const juce::Colour tileLight { 33, 38, 45 };    // the background tile's stripes
    inline const juce::Colour online    { 92, 190, 120 };  // the server icon when reachable
}
