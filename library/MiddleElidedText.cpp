/*
 * Measures ever longer pieces of the text, first from its end and then from its beginning, and
 * joins the longest that fit around the dots.
 */
#include "library/MiddleElidedText.h"

namespace
{
    constexpr float endShare = 0.75f;

    // The most characters from one side of the text that fit the width.
    int charactersThatFit (const juce::String& text, const juce::Font& font, float width, bool fromTheEnd, int most)
    {
        int count = 0;
        while (count < most)
        {
            const auto part = fromTheEnd ? text.getLastCharacters (count + 1) : text.substring (0, count + 1);
            if (font.getStringWidthFloat (part) > width)
                break;
            ++count;
        }
        return count;
    }
}

juce::String elideMiddle (const juce::String& text, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (text) <= width)
        return text;

    const juce::String dots ("...");
    const auto room = width - font.getStringWidthFloat (dots);
    // With no room left beside the dots the result is empty, not the dots alone.
    if (room <= 0.0f)
        return {};

    const auto length = text.length();
    const auto endCount = charactersThatFit (text, font, room * endShare, true, length);
    const auto end = text.getLastCharacters (endCount);
    // The beginning gets whatever the end left, not a fixed quarter: with 100 of room and an end
    // 70 wide, 30. The limit length - endCount keeps a character from appearing on both sides.
    const auto beginningCount = charactersThatFit (text, font, room - font.getStringWidthFloat (end), false, length - endCount);
    return text.substring (0, beginningCount) + dots + end;
}
