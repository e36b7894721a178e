/*
 * Exchanges the model's whole patch list for another and queues a write to the pedal. perform
 * keeps the list it replaced in oldList, which undo puts back; until an exchange has succeeded
 * oldList is empty and undo returns false.
 */
#include "library/ReplaceAllDevicePatchesUndoAction.h"

#include "device/TN.h"
#include "library/PedalJob.h"
#include "library/UndoActionSize.h"

#include <utility>

ReplaceAllDevicePatchesUndoAction::ReplaceAllDevicePatchesUndoAction (std::vector<DevicePatch> patches, TN& model)
    : binding (model), newList (std::move (patches))
{
}

ReplaceAllDevicePatchesUndoAction::~ReplaceAllDevicePatchesUndoAction() = default;

bool ReplaceAllDevicePatchesUndoAction::perform()
{
    if (newList.empty() || ! binding.holds())
        return false;

    // No value here means there is no former list to keep, so oldList stays unchanged.
    auto former = binding.getModel().exchangePatches (newList);
    if (! former.has_value())
        return false;

    oldList = std::move (*former);
    // The former records take the numbers of the records that replace them, so that the
    // renumbering of the write marks exactly the changed places, now and on undo.
    for (size_t i = 0; i < oldList.size(); ++i)
        oldList[i].number = newList[i].number;
    return writeChangedPlaces();
}

bool ReplaceAllDevicePatchesUndoAction::undo()
{
    if (oldList.empty() || ! binding.holds())
        return false;

    if (! binding.getModel().exchangePatches (oldList).has_value())
        return false;
    return writeChangedPlaces();
}

bool ReplaceAllDevicePatchesUndoAction::writeChangedPlaces()
{
    // True means only that the job was queued. The binding is tested again when it runs.
    return queuePedalJob (binding, "Write patch order", [] (TN& device) { device.WritePatch (nullptr, false, true); });
}

int ReplaceAllDevicePatchesUndoAction::getSizeInUnits() { return undoActionUnits; }
// Returning null keeps each replacement as an undo step of its own.
juce::UndoableAction* ReplaceAllDevicePatchesUndoAction::createCoalescedAction (juce::UndoableAction*) { return nullptr; }
