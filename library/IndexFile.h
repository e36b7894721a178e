#pragma once

#include "library/BoundedValueTreeReader.h"

#include <juce_data_structures/juce_data_structures.h>

// A value-tree index kept in a file (the Patch Pool's "PatchPool.db", the clipboard's "Clips.db"):
// the tree's binary stream form, nothing else.
namespace IndexFile
{
    enum class LoadOutcome
    {
        missing,   // no file: a fresh index
        loaded,
        setAside,  // the file did not hold an index; it was renamed aside and a fresh index started
        unreadable // it did not hold one and could not be renamed aside: it must not be overwritten
    };

    struct LoadResult
    {
        LoadOutcome outcome = LoadOutcome::missing;
        juce::ValueTree tree;  // valid only when loaded
        juce::File setAsideAs; // where the unreadable file went
    };

    // Reads the index with bounds (file size, depth, counts, root type). A file that exists and does
    // not hold one is renamed, byte for byte, to "<name>.unreadable-<ms>" beside it. The hidden
    // temporaries of the index that a killed save left are deleted first, so load while no save of
    // it can be running (at start).
    LoadResult load (const juce::File& file, const juce::Identifier& rootType, const ValueTreeReadLimits& limits = {});

    // Writes the whole tree to a temporary sibling and renames it over the file, so the file always
    // holds either the old index or the new one. False, leaving the old file, when anything failed.
    bool save (const juce::File& file, const juce::ValueTree& tree);
}
