#pragma once

#include <juce_core/juce_core.h>

// JSON from outside (the server's lists, effect files) read with the toolkit's parser, which
// recurses for every nested array or object, reads integers in 64 bits and exponents in a signed int,
// both without an overflow check.
namespace SafeJson
{
    // Longer runs of digits outside strings could overflow the parser's integer reading.
    constexpr int maxDigits = 18;
    // Longer exponents (leading zeros aside) could overflow its exponent reading; a double's exponent
    // needs at most three digits.
    constexpr int maxExponentDigits = 4;

    // Whether no array or object lies deeper than maxNesting, no run of digits outside strings is
    // longer than maxDigits and no exponent of a number has more than maxExponentDigits digits after
    // its leading zeros.
    bool isSafeToParse (const juce::String& text, int maxNesting);

    // The JSON value of the text; void for text that is not safe to parse or no JSON.
    juce::var parse (const juce::String& text, int maxNesting);
}
