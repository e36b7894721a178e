/*
 * Scans the text once before the recursive parser sees it. The scan follows strings and their
 * escapes, so brackets and digits inside them do not count.
 */
#include "online/SafeJson.h"

namespace SafeJson
{
    bool isSafeToParse (const juce::String& text, int maxNesting)
    {
        int depth = 0;
        int digits = 0;
        bool inString = false, escaped = false;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (inString)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
                continue;
            }

            // Any other character ends the run, so "123.456" counts as two runs of 3. Every
            // 18-digit number fits in a signed 64-bit integer; 19 digits may not.
            digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
            if (digits > maxDigits)
                return false;

            if (c == '"')
                inString = true;
            else if (c == '[' || c == '{')
            {
                // With maxNesting 1, "[1]" passes and "[[1]]" is refused at its second bracket.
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
        if (! isSafeToParse (text, maxNesting) || juce::JSON::parse (text, result).failed())
            return {};
        return result;
    }
}
