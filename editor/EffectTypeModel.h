#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The effect types of the category the chooser shows, with their processor load. Choosing an
// enabled type tells the change listeners; a disabled one changes nothing.
class EffectTypeModel : public juce::ListBoxModel, public juce::ChangeBroadcaster
{
public:
    static constexpr int rowHeight = 20;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int row) override;

    // The category node shown (invalid: none).
    void setTypes (const juce::ValueTree& category) { types = category; }
    const juce::ValueTree& getTypes() const noexcept { return types; }
    // The last enabled row chosen; -1 none.
    int getSelectedRow() const noexcept { return selectedRow; }

private:
    juce::ValueTree types;
    int selectedRow = -1;
};
