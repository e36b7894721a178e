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
