#pragma once

#include <juce_core/juce_core.h>

// JSON from outside (the server's lists, effect files) read with the toolkit's parser, which
// recurses for every nested array or object and reads integers in 64 bits without an overflow check.
namespace SafeJson
{
    // Longer runs of digits outside strings could overflow the parser's integer reading.
    constexpr int maxDigits = 18;

    // Whether no array or object lies deeper than maxNesting and no run of digits outside strings is
    // longer than maxDigits.
    bool isSafeToParse (const juce::String& text, int maxNesting);

    // The JSON value of the text; void for text that is not safe to parse or no JSON.
    juce::var parse (const juce::String& text, int maxNesting);
}
