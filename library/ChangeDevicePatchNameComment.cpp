#include "library/ChangeDevicePatchNameComment.h"

#include "device/TN.h"
#include "library/PatchNameText.h"
#include "library/PedalJob.h"
#include "library/UndoActionSize.h"

#include <mutex>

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

    auto& model = binding.getModel();
    DevicePatch record;
    {
        const std::scoped_lock lock (model.patchMutex);
        if (slot < 0 || static_cast<size_t> (slot) >= model.patchTable.patches.size())
            return false;
        record = model.patchTable.patches[static_cast<size_t> (slot)];
    }

    const auto formerName = PatchNameText::toText (record.name);
    const auto formerComment = juce::String::fromUTF8 (record.comment.c_str());
    record.name = PatchNameText::fromText (name);
    record.comment = comment.toStdString();
    name = formerName;
    comment = formerComment;

    const auto onlyName = nameOnly;
    return queuePedalJob (binding, "Rename patch", [record, onlyName] (TN& device) mutable
    {
        device.WritePatch (&record, onlyName, true);
    });
}
