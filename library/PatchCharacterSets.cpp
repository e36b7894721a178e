/*
 * Builds strings of allowed characters by walking printable ASCII and leaving out an excluded
 * list. Each set is made at its first call and kept in a static.
 */
#include "library/PatchCharacterSets.h"

#include <cstring>

namespace PatchCharacterSets
{
    namespace
    {
        juce::String printableAsciiWithout (const char* excluded)
        {
            juce::String result;
            for (char c = 0x20; c <= 0x7E; ++c)
                if (std::strchr (excluded, c) == nullptr)
                    result += juce::String::charToString (static_cast<juce::juce_wchar> (c));
            return result;
        }

        constexpr const char* fileNameExcluded = "\"*/:<>?\\|";
    }

    juce::String nameSet()
    {
        // 95 printable characters less 9 leave 86.
        static const juce::String set = printableAsciiWithout (fileNameExcluded);
        return set;
    }

    juce::String commentSet()
    {
        // 95 less 12, plus the line feed, make 84.
        static const juce::String set = printableAsciiWithout ("\"*/:<>?\\|$%~") + "\n";
        return set;
    }

    juce::String cellSet()
    {
        static const juce::String set = nameSet() + "\n";
        return set;
    }
}
