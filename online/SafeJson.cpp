/*
 * Scans JSON text once before the toolkit's parser sees it and refuses text whose nesting, digit
 * runs or exponents exceed the limits. The scan does not check the grammar: malformed text can
 * pass it and is then left to the parser, whose failure parse turns into the same empty value as a
 * refusal.
 */
#include "online/SafeJson.h"

namespace SafeJson
{
    bool isSafeToParse (const juce::String& text, int maxNesting)
    {
        int depth = 0;
        int digits = 0;
        bool inString = false, escaped = false;
        // In a number's exponent: its digits after the leading zeros, and whether a sign may come.
        bool inExponent = false, signMayFollow = false;
        int exponentDigits = 0;
        juce::juce_wchar previous = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); previous = *p, ++p)
        {
            const auto c = *p;
            if (inString)
            {
                // Brackets and digits inside strings do not count, and an escaped quote does not
                // end the string.
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
                continue;
            }

            const bool isDigit = c >= '0' && c <= '9';
            // Counts one unbroken run, so "12.345" reaches 2, then 3.
            digits = isDigit ? digits + 1 : 0;
            if (digits > maxDigits)
                return false;

            // The character before tells an exponent from a letter, as in "true".
            if ((c == 'e' || c == 'E') && ((previous >= '0' && previous <= '9') || previous == '.'))
            {
                inExponent = signMayFollow = true;
                exponentDigits = 0;
                continue;
            }
            if (inExponent)
            {
                if (signMayFollow && (c == '+' || c == '-'))
                {
                    signMayFollow = false;
                    continue;
                }
                signMayFollow = false;
                if (! isDigit)
                    inExponent = false;
                else if ((c != '0' || exponentDigits > 0) && ++exponentDigits > maxExponentDigits)
                    return false;
            }

            if (c == '"')
                inString = true;
            else if (c == '[' || c == '{')
            {
                if (++depth > maxNesting)
                    return false;
            }
            else if (c == ']' || c == '}')
                --depth;
        }
        return true;
    }

    juce::var parse (const juce::String& text, int maxNesting)
    {
        juce::var result;
        // The scan must come first, because the parser recurses for nested values.
        if (! isSafeToParse (text, maxNesting) || juce::JSON::parse (text, result).failed())
            return {};
        return result;
    }
}
