#pragma once

#include <juce_core/juce_core.h>

// The characters that the pedal's patch format and the program's files accept in names and
// comments. Printable ASCII (0x20 to 0x7E) without the nine characters that file names cannot hold:
// " * / : < > ? \ |
namespace PatchCharacterSets
{
    // Patch names in the properties dialog; clip names. 86 characters.
    juce::String nameSet();
    // Comments in the properties dialog with the English interface: the name set without $ % ~,
    // plus line feed. 84 characters.
    juce::String commentSet();
    // Names and comments edited in the patch list's cells: the name set plus line feed. 87 characters.
    juce::String cellSet();

    // The longest name and comment.
    inline constexpr int maxNameLength = 10;
    inline constexpr int maxCommentLength = 200;
}
