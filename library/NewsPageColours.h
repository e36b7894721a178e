#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours of the News page's navigation panel.
namespace NewsPageColours
{
    inline const juce::Colour panel = juce::Colours::white;
    inline const juce::Colour title { 153, 153, 153 };
    inline const juce::Colour heading { 169, 169, 169 };
    inline const juce::Colour link { 77, 108, 207 };
}
