/*
 * Writes a run of patch files as one operation. Perform checks the range, copies the places'
 * records and passes the files to the model's own WritePatch; undo passes it those records, with
 * no callback.
 */
#include "library/WritePatchesToDeviceUndoAction.h"

#include "device/TN.h"
#include "library/PatchTableReads.h"
#include "library/UndoActionSize.h"

#include <atomic>
#include <memory>
#include <utility>

WritePatchesToDeviceUndoAction::WritePatchesToDeviceUndoAction (std::vector<juce::File> f, unsigned first, TN& model,
                                                                std::function<void (bool)> done)
    : binding (model), files (std::move (f)), firstSlot (first), written (std::move (done))
{
}

WritePatchesToDeviceUndoAction::~WritePatchesToDeviceUndoAction() = default;

bool WritePatchesToDeviceUndoAction::perform()
{
    // Emptying the member makes the callback one-shot: a redo reports to nobody.
    auto done = std::exchange (written, nullptr);
    const auto refuse = [&done]
    {
        if (done != nullptr)
            done (false);
        return false;
    };

    if (files.empty() || ! binding.holds())
        return refuse();

    auto& model = binding.getModel();
    // With 8 places, 3 files from slot 6 give 9 and are refused. The sum is taken in 64 bits so
    // that a huge firstSlot cannot wrap into range.
    if (static_cast<uint64_t> (firstSlot) + files.size() > static_cast<uint64_t> (PatchTableReads::patchCount (model)))
        return refuse();
    std::vector<uint32_t> slots;
    std::vector<int> indexes;
    for (size_t i = 0; i < files.size(); ++i)
    {
        slots.push_back (firstSlot + static_cast<uint32_t> (i));
        indexes.push_back (static_cast<int> (slots.back()));
    }
    // The table may have shrunk since it was counted: the copies then leave places out.
    auto copies = PatchTableReads::copyPatches (model, indexes);
    if (copies.size() != files.size())
        return refuse();
    // Assigned only when every place was copied, so a refusal leaves earlier backups in place.
    backups = std::move (copies);

    // The device model queues the write as a job of its own; the caller hears its end once.
    auto reported = std::make_shared<std::atomic<bool>> (false);
    // This moves the callback out of done, so refuse must not be used from here on. Copies of
    // report share the flag, which keeps the call below from reporting a second time if the model
    // already has.
    const std::function<void (bool)> report = [reported, done = std::move (done)] (bool succeeded)
    {
        if (! reported->exchange (true) && done != nullptr)
            done (succeeded);
    };
    if (model.WritePatch (files, std::move (slots), report))
        return true;
    report (false);
    return false;
}

bool WritePatchesToDeviceUndoAction::undo()
{
    if (backups.empty() || ! binding.holds())
        return false;

    auto& model = binding.getModel();
    const auto count = static_cast<uint32_t> (PatchTableReads::patchCount (model));
    // One place beyond the table refuses the whole undo, before any is written.
    for (const auto& backup : backups)
        if (backup.number >= count)
            return false;

    return model.WritePatch (backups);
}

int WritePatchesToDeviceUndoAction::getSizeInUnits() { return undoActionUnits; }
juce::UndoableAction* WritePatchesToDeviceUndoAction::createCoalescedAction (juce::UndoableAction*) { return nullptr; }
