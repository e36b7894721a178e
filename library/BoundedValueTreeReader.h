#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <optional>

// Reads a value tree written by juce::ValueTree::writeToStream, for indexes that come from disk: it
// accepts exactly that stream form and refuses, instead of trusting, whatever could run away with
// the program (juce::ValueTree::readFromStream recurses without a bound, loops over any property
// count and reserves storage for any child count). Every count and length is checked against the
// bytes left, the nesting depth is capped, and bytes after the tree are refused. A tree is accepted
// only when writing it gives the same bytes again, no node sets a property twice, and it holds no
// value that the toolkit cannot compare (an empty binary block, a double that is not finite).
struct ValueTreeReadLimits
{
    size_t maxBytes = size_t { 64 } << 20;
    int maxDepth = 32; // of the nodes, nested arrays of properties included
};

// The tree, or nothing when the bytes are not one well-formed tree whose root has the given type
// (an invalid identifier: any type).
std::optional<juce::ValueTree> readBoundedValueTree (const void* data, size_t size, const juce::Identifier& rootType,
                                                     const ValueTreeReadLimits& limits = {});
