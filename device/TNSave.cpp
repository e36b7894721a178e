#include "device/TN.h"

#include "link/Command.h"
#include "link/CommandTable.h"
#include "link/DebugLog.h"
#include "link/L7Numbers.h"

#include <algorithm>
#include <exception>

// Saving the pedal's edit buffer into a patch place, and the question whether the editing patch has
// edits that were not saved.
namespace
{
    // A place number travels as two 7-bit groups.
    constexpr uint32_t largestPlaceNumber = 0x3FFF;

    // The patch values the pages let the user change (levels, masks, display window start).
    constexpr size_t comparedValues = 9;

    bool modulesDiffer (const std::vector<PatchModule>& a, const std::vector<PatchModule>& b)
    {
        if (a.size() != b.size())
            return true;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].on != b[i].on || a[i].onSecondHalf != b[i].onSecondHalf || a[i].params != b[i].params)
                return true;
        return false;
    }

    // What an edit on the pedal changes: the comment, the modules' own ids (the header's id list
    // says the same) and the window's further slots do not count.
    bool editsDiffer (const DevicePatch& edited, const DevicePatch& saved)
    {
        return edited.name != saved.name
            || edited.modules.size() != saved.modules.size()
            || edited.effectIds != saved.effectIds
            || modulesDiffer (edited.modules, saved.modules)
            || ! std::equal (edited.values.begin(), edited.values.begin() + comparedValues, saved.values.begin());
    }
}

bool TN::Save (SaveCommand command, int index)
{
    switch (command)
    {
        case SaveCommand::SaveBegin: return true;
        case SaveCommand::SaveWrite: return saveEditBuffer (index);
        case SaveCommand::SaveEnd:   return index < 0 || rereadAfterSave();
    }
    return false;
}

bool TN::saveEditBuffer (int index)
{
    CommandRequest request = makeRequest (CommandKey::PatchSave);
    request.noCoalesce = true;
    {
        const std::scoped_lock lock (patchMutex);
        const uint64_t target = index == -1 ? uint64_t (patchTable.editingIndex)
                              : index < 0   ? uint64_t (patchTable.patches.size())
                                            : uint64_t (index);
        uint32_t bank = 0, group = 0, position = 0;
        if (target >= patchTable.patches.size()
            || ! patchTable.toBankGroupPosition (uint32_t (target), &bank, &group, &position)
            || bank > largestPlaceNumber || group > largestPlaceNumber || position > largestPlaceNumber)
        {
            debugLog ("ERROR saving patch %d: the pedal has no such place", index);
            return false;
        }
        for (const auto field : { bank, group, position })
            appendUINT16_L7 (request.data, field);
    }

    try
    {
        executeAndWait (request);
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR saving patch %d: %s", index, e.what());
        return false;
    }
}

bool TN::rereadAfterSave()
{
    try
    {
        executeAndWait (makeRequest (CommandKey::FxEditPatchDump));
        requestDisplayParams (allUnits);
        countFxUsage (false);
        call ([] (TonvaraDeviceDelegate*& listener) { listener->editingPatchChanged(); });
        call ([] (TonvaraDeviceDelegate*& listener) { listener->deviceContentsChanged(); });
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR reading the patch after saving: %s", e.what());
        return false;
    }
}

bool TN::hasUnsavedChanges()
{
    // The reply handlers change the editing patch under patchMutex, so the answer never depends on
    // whether a report from the pedal is being applied at this moment.
    if (! editorActive.load())
        return false;

    const std::scoped_lock snapshotLock (snapshotMutex);
    const std::scoped_lock tableLock (patchMutex);
    const auto* editing = editingPatchOfSnapshot();
    return editing != nullptr && editsDiffer (*editing, editingSnapshot);
}
