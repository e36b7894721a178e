#pragma once

#include "device/DevicePatch.h"
#include "library/PedalBinding.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

class TN;

// Writes patch files into consecutive pedal places from `firstSlot` on; undoing writes the places'
// former patches back. The writes run as device jobs; both refuse, changing nothing, places the
// table does not have and a pedal or connection other than the one the action was made with.
class WritePatchesToDeviceUndoAction : public juce::UndoableAction
{
public:
    // `written`, when given, hears (on the job thread) how the write that perform starts ended; it
    // also hears false when perform refuses.
    WritePatchesToDeviceUndoAction (std::vector<juce::File> files, unsigned firstSlot, TN& model,
                                    std::function<void (bool)> written = {});
    ~WritePatchesToDeviceUndoAction() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override;

private:
    const PedalBinding binding;
    const std::vector<juce::File> files;
    std::vector<DevicePatch> backups;
    const unsigned firstSlot;
    std::function<void (bool)> written;
};
