#pragma once

#include "device/DevicePatch.h"
#include "library/PedalBinding.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class TN;

// Puts a new order of the pedal's patches in place (the patch list's reordering, whose records keep
// the numbers of their former places) and writes the places whose patch changed; undoing puts the
// former order back and writes those places again. The list is replaced under the model's lock; the
// write runs as a device job. Both refuse, changing nothing, a list whose length is not the table's
// and a pedal or connection other than the one the action was made with.
class ReplaceAllDevicePatchesUndoAction : public juce::UndoableAction
{
public:
    ReplaceAllDevicePatchesUndoAction (std::vector<DevicePatch> newPatches, TN& model);
    ~ReplaceAllDevicePatchesUndoAction() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override;

private:
    bool writeChangedPlaces();

    const PedalBinding binding;
    const std::vector<DevicePatch> newList;
    std::vector<DevicePatch> oldList;
};
