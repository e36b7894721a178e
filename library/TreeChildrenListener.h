#pragma once

#include <juce_data_structures/juce_data_structures.h>

// A value-tree listener that hears each change of a tree's children (one added, removed or moved)
// as one call.
class TreeChildrenListener : public juce::ValueTree::Listener
{
protected:
    // The children of parent changed.
    virtual void childrenChanged (const juce::ValueTree& parent) = 0;

private:
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) final { childrenChanged (parent); }
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) final { childrenChanged (parent); }
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) final { childrenChanged (parent); }
};
