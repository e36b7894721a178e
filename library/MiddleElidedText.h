#pragma once

#include <juce_graphics/juce_graphics.h>

// The text as it fits the width in the font: whole when it fits; otherwise its beginning, "..." and
// its end, the end taking up to three quarters of the room, since names that differ only by a date
// or a number at the end (backup groups) must stay apart.
juce::String elideMiddle (const juce::String& text, const juce::Font& font, float width);
