#pragma once

#include "device/DevicePatch.h"
#include "library/PedalBinding.h"

#include <juce_data_structures/juce_data_structures.h>

class TN;

// Writes a patch file into one pedal place; undoing writes the place's former patch back. The
// writes run as device jobs; both refuse, changing nothing, a place the table does not have and a
// pedal or connection other than the one the action was made with.
class WritePatchToDeviceUndoAction : public juce::UndoableAction
{
public:
    WritePatchToDeviceUndoAction (const juce::File& patchFile, int slot, TN& model);
    ~WritePatchToDeviceUndoAction() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override;

private:
    const PedalBinding binding;
    const juce::File file;
    const int slot;
    DevicePatch backup;
};
