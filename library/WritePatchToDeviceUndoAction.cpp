/*
 * Replaces one pedal place with a patch file after copying the place's record, which undo sends
 * back. Both directions check the binding and the slot, then return queuePedalJob's answer.
 */
#include "library/WritePatchToDeviceUndoAction.h"

#include "device/TN.h"
#include "library/PatchTableReads.h"
#include "library/PedalJob.h"
#include "library/UndoActionSize.h"

#include <utility>

// A negative slot becomes 0, so the cast to uint32_t in perform cannot wrap.
WritePatchToDeviceUndoAction::WritePatchToDeviceUndoAction (const juce::File& patchFile, int s, TN& model)
    : binding (model), file (patchFile), slot (juce::jmax (0, s))
{
}

WritePatchToDeviceUndoAction::~WritePatchToDeviceUndoAction() = default;

bool WritePatchToDeviceUndoAction::perform()
{
    if (! binding.holds())
        return false;

    auto patch = PatchTableReads::copyPatch (binding.getModel(), slot);
    if (! patch.has_value())
        return false;
    // Taken again on each perform, so a redo backs up what the place holds by then.
    backup = std::move (*patch);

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

    if (slot >= PatchTableReads::patchCount (binding.getModel()))
        return false;

    // The job changes only its own copy of the record; backup stays as it was.
    return queuePedalJob (binding, "Undo copy to device", [record = backup] (TN& device) mutable
    {
        device.WritePatch (&record, false, true);
    });
}

int WritePatchToDeviceUndoAction::getSizeInUnits() { return undoActionUnits; }
juce::UndoableAction* WritePatchToDeviceUndoAction::createCoalescedAction (juce::UndoableAction*) { return nullptr; }
