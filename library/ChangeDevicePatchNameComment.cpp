/*
 * Renames a pedal patch as an undoable step, with perform and undo both running the same swap.
 * Between swaps, name and comment hold the texts to be written next, and each swap replaces them
 * with the ones it found in the record. The calls must therefore alternate, as juce::UndoManager
 * makes them do.
 */
#include "library/ChangeDevicePatchNameComment.h"

#include "device/TN.h"
#include "library/PatchNameText.h"
#include "library/PatchTableReads.h"
#include "library/PedalJob.h"
#include "library/UndoActionSize.h"

#include <utility>

ChangeDevicePatchNameComment::ChangeDevicePatchNameComment (int s, const juce::String& n, const juce::String& c,
                                                            bool only, TN& model)
    : binding (model), slot (s), name (n), comment (c), nameOnly (only)
{
}

ChangeDevicePatchNameComment::~ChangeDevicePatchNameComment() = default;

bool ChangeDevicePatchNameComment::perform() { return swap(); }
bool ChangeDevicePatchNameComment::undo() { return swap(); }
int ChangeDevicePatchNameComment::getSizeInUnits() { return undoActionUnits; }
juce::UndoableAction* ChangeDevicePatchNameComment::createCoalescedAction (juce::UndoableAction*) { return nullptr; }

bool ChangeDevicePatchNameComment::swap()
{
    if (! binding.holds())
        return false;

    auto copy = PatchTableReads::copyPatch (binding.getModel(), slot);
    if (! copy.has_value())
        return false;
    auto record = std::move (*copy);

    // Both former texts must be taken before the record is overwritten below.
    const auto formerName = PatchNameText::toText (record.name);
    const auto formerComment = juce::String::fromUTF8 (record.comment.c_str());
    record.name = PatchNameText::fromText (name);
    record.comment = comment.toStdString();
    name = formerName;
    comment = formerComment;

    const auto onlyName = nameOnly;
    // The job captures its own copy of the record and the flag, so it does not depend on this
    // action still existing when it runs.
    return queuePedalJob (binding, "Rename patch", [record, onlyName] (TN& device) mutable
    {
        device.WritePatch (&record, onlyName, true);
    });
}
