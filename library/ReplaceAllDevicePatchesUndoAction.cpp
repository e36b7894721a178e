#include "library/ReplaceAllDevicePatchesUndoAction.h"

#include "device/TN.h"
#include "library/PedalJob.h"
#include "library/UndoActionSize.h"

#include <mutex>

ReplaceAllDevicePatchesUndoAction::ReplaceAllDevicePatchesUndoAction (std::vector<DevicePatch> patches, TN& model)
    : binding (model), newList (std::move (patches))
{
}

ReplaceAllDevicePatchesUndoAction::~ReplaceAllDevicePatchesUndoAction() = default;

bool ReplaceAllDevicePatchesUndoAction::perform()
{
    if (newList.empty() || ! binding.holds())
        return false;

    auto& model = binding.getModel();
    {
        const std::scoped_lock lock (model.patchMutex);
        auto& table = model.patchTable.patches;
        if (table.size() != newList.size())
            return false;

        oldList = table;
        table = newList;
        // The former records take the numbers of the records that replace them, so that the
        // renumbering of the write marks exactly the changed places, now and on undo.
        for (size_t i = 0; i < oldList.size(); ++i)
            oldList[i].number = newList[i].number;
    }
    return writeChangedPlaces();
}

bool ReplaceAllDevicePatchesUndoAction::undo()
{
    if (oldList.empty() || ! binding.holds())
        return false;

    auto& model = binding.getModel();
    {
        const std::scoped_lock lock (model.patchMutex);
        auto& table = model.patchTable.patches;
        if (table.size() != oldList.size())
            return false;
        table = oldList;
    }
    return writeChangedPlaces();
}

bool ReplaceAllDevicePatchesUndoAction::writeChangedPlaces()
{
    return queuePedalJob (binding, "Write patch order", [] (TN& device) { device.WritePatch (nullptr, false, true); });
}

int ReplaceAllDevicePatchesUndoAction::getSizeInUnits() { return undoActionUnits; }
juce::UndoableAction* ReplaceAllDevicePatchesUndoAction::createCoalescedAction (juce::UndoableAction*) { return nullptr; }
