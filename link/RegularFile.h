#pragma once

#include <juce_core/juce_core.h>

// Whether the path names a regular file (following symbolic links). juce::File::existsAsFile is
// also true for FIFOs and devices, whose opening or reading can wait for ever.
bool isRegularFile (const juce::File& file);
