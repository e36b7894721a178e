/*
 * Copies character codes one at a time between a byte string and a JUCE string.
 */
#include "library/PatchNameText.h"

namespace PatchNameText
{
    juce::String toText (const std::string& name)
    {
        juce::String text;
        text.preallocateBytes (name.size() * 2);
        // Through unsigned char, byte 0xE9 gives character 0xE9; a signed char would be
        // sign-extended first.
        for (const auto byte : name)
            text += juce::String::charToString (static_cast<juce::juce_wchar> (static_cast<unsigned char> (byte)));
        return text;
    }

    std::string fromText (const juce::String& text)
    {
        std::string name;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            name += c <= 0xFF ? static_cast<char> (c) : '?';
        }
        return name;
    }
}
