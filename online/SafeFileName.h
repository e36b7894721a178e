#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>

// Whether a name that came from outside (the server, the pedal, an archive) may be used as one file
// name inside a folder: not empty, at most maxBytes bytes of valid UTF-8, no "/" or "\", no "..", no
// control character, not beginning with a dot.
bool isSafeFileName (const std::string& name, size_t maxBytes = 255);

// The longest name that makeSafeFileName gives, in bytes: room is left for a suffix (a time stamp, a
// counter, an extension) within the 255 bytes of a file name.
inline constexpr size_t maxSafeNameBytes = 200;

// The one way in which a name (a patch or group name, a model name, a name from a URL) becomes a file
// or folder name: invalid UTF-8, "/", "\", NUL and control characters become "_", runs of dots
// become one dot, leading dots and spaces are removed, the result is cut to maxBytes at a character
// boundary, and an empty result becomes the fallback (itself made safe, else "unnamed"). The result
// always passes isSafeFileName.
std::string makeSafeFileName (const std::string& name, const std::string& fallback = "unnamed",
                              size_t maxBytes = maxSafeNameBytes);

// The helpers below join the folder's path and the name as text, never through
// juce::File::getChildFile, which reads a name that begins with "~" ("~Lead", "~root") as a path from
// the working or a home folder. Each gives an invalid file for an invalid folder.

// The folder's child named by makeSafeFileName (name), directly inside the folder.
juce::File safeChildFile (const juce::File& folder, const juce::String& name, const juce::String& fallback = "unnamed");

// A child of the folder that does not exist yet, named makeSafeFileName (stem, fallback) + extension
// (empty, or a dot and a safe name); when that is taken, a counter from 2 follows the stem, after an
// underscore when the stem ends in a digit (the toolkit's rule for a sibling without brackets).
juce::File nonexistentChildFile (const juce::File& folder, const juce::String& stem, const juce::String& extension,
                                 const juce::String& fallback = "unnamed");

// The folder's child with a stored name, only when the name passes isSafeFileName; nothing otherwise
// (the entry then counts as a missing file).
std::optional<juce::File> storedChildFile (const juce::File& folder, const juce::String& storedName);
