#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Patch names are 8-bit bytes, one per character: the byte's value is the character's code. These
// two are the one conversion between them and text, so a name that holds a byte above 0x7F (which
// is not UTF-8) still shows and comes back unchanged.
namespace PatchNameText
{
    juce::String toText (const std::string& name);
    // A character above 0xFF (no byte can hold it) becomes "?".
    std::string fromText (const juce::String& text);
}
