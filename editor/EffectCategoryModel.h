#pragma once

#include "editor/EffectTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EffectTypeModel;

// The effect categories of the chooser; owns the effect tree. Choosing a category points the type
// model at it and tells the change listeners.
class EffectCategoryModel : public juce::ListBoxModel, public juce::ChangeBroadcaster
{
public:
    EffectCategoryModel (const EffectTree::Source& source, EffectTypeModel* typeModel);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int row) override;

    const juce::ValueTree& getRoot() const noexcept { return root; }

private:
    juce::ValueTree root;
    EffectTypeModel* typeModel;
};
