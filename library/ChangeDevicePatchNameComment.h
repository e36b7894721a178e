#pragma once

#include "library/PedalBinding.h"

#include <juce_data_structures/juce_data_structures.h>

class TN;

// Gives a pedal patch a new name and comment; undoing gives back the former ones. Each swap copies
// the patch table's record under the model's lock, exchanges the texts with the copy, and writes the
// copy to the pedal as a device job (with `nameOnly`, only the name's characters go to the patch
// being edited). It refuses, changing nothing, a slot the table does not have and a pedal or
// connection other than the one it was made with.
class ChangeDevicePatchNameComment : public juce::UndoableAction
{
public:
    ChangeDevicePatchNameComment (int slot, const juce::String& name, const juce::String& comment, bool nameOnly, TN& model);
    ~ChangeDevicePatchNameComment() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override;

private:
    bool swap();

    const PedalBinding binding;
    const int slot;
    juce::String name, comment;
    const bool nameOnly;
};
