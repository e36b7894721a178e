#include "library/WritePatchToDeviceUndoAction.h"

#include "device/TN.h"
#include "library/PedalJob.h"
#include "library/UndoActionSize.h"

#include <mutex>

WritePatchToDeviceUndoAction::WritePatchToDeviceUndoAction (const juce::File& patchFile, int s, TN& model)
    : binding (model), file (patchFile), slot (juce::jmax (0, s))
{
}

WritePatchToDeviceUndoAction::~WritePatchToDeviceUndoAction() = default;

bool WritePatchToDeviceUndoAction::perform()
{
    if (! binding.holds())
        return false;

    auto& model = binding.getModel();
    {
        const std::scoped_lock lock (model.patchMutex);
        if (static_cast<size_t> (slot) >= model.patchTable.patches.size())
            return false;
        backup = model.patchTable.patches[static_cast<size_t> (slot)];
    }

    const auto place = static_cast<uint32_t> (slot);
    return queuePedalJob (binding, "Copy patch to device", [patchFile = file, place] (TN& device)
    {
        device.writePatchFromFile (patchFile, place, true);
    });
}

bool WritePatchToDeviceUndoAction::undo()
{
    if (! binding.holds())
        return false;

    auto& model = binding.getModel();
    {
        const std::scoped_lock lock (model.patchMutex);
        if (static_cast<size_t> (slot) >= model.patchTable.patches.size())
            return false;
    }

    return queuePedalJob (binding, "Undo copy to device", [record = backup] (TN& device) mutable
    {
        device.WritePatch (&record, false, true);
    });
}

int WritePatchToDeviceUndoAction::getSizeInUnits() { return undoActionUnits; }
juce::UndoableAction* WritePatchToDeviceUndoAction::createCoalescedAction (juce::UndoableAction*) { return nullptr; }
