#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// Whether the path names a regular file (following symbolic links). juce::File::existsAsFile is
// also true for FIFOs and devices, whose opening or reading can wait for ever.
bool isRegularFile (const juce::File& file);

// The whole content of a regular file of 1 to maxSize bytes; nothing for anything else (a file
// that grows past maxSize while it is read included).
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, int64_t maxSize);

// Replaces the file's content with the bytes through a hidden temporary sibling that is renamed over
// it, so the file holds either all of its old content or all of the new. False, leaving the old file
// (and no sibling), when there are no bytes or any of them did not reach the disk: a short write,
// as on a nearly full disk, is not taken for a whole one.
bool replaceFileContent (const juce::File& file, const void* data, size_t size);

// Whether the candidate is a hidden temporary sibling that replaceFileContent makes for the file:
// "." + the file's name without extension + "_temp" + lower-case hex digits (a counter may follow)
// + the file's extension.
bool isTemporarySiblingOf (const juce::File& candidate, const juce::File& file);

// Deletes the temporary siblings of the file that a process killed while replacing it left behind:
// only regular files (no links, folders or others) named as isTemporarySiblingOf says. Call it
// while no replacement of the file can be running.
void removeTemporarySiblings (const juce::File& file);
