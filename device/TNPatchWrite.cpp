#include "device/TN.h"

#include "device/PatchCommandFields.h"
#include "device/PatchFile.h"
#include "device/PatchTransferBlock.h"
#include "link/Command.h"
#include "link/CommandTable.h"
#include "link/DebugLog.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

// Writing patch images from the program into the pedal's patch places: one patch, a list of them,
// patch files, or every changed entry of the table.
namespace
{
    // What fills the name's characters past its end.
    constexpr uint8_t nameFill = ' ';

    // The settings shared by the patch transfers here; the name characters and the audio switches
    // are sent without them.
    CommandRequest writeRequest (CommandRequest request)
    {
        request.resetTransfer = true;
        request.noCoalesce = true;
        // A transfer takes one exchange per patch.
        request.timeoutPerExchange = true;
        return request;
    }
}

bool TN::isPatchCompatible (const DevicePatch& patch) const
{
    return patchSupport.accepts (patch.compatibility);
}

bool TN::WritePatch (DevicePatch* patch, bool nameOnly, bool disableUI)
{
    debugLog ("WritePatch: %s (%d) writing. disableUI == %d", patch != nullptr ? patch->name.c_str() : "<ALL>",
              patch != nullptr ? int (patch->number) : 0, int (disableUI));

    if (patch == nullptr)
    {
        writeChangedPatches();
        return true;
    }

    bool editing = false;
    {
        const std::scoped_lock lock (patchMutex);
        editing = patch->number == patchTable.editingIndex && patch->number < patchTable.patches.size();
    }
    if (nameOnly && editing)
    {
        sendPatchName (patch->name);
        return true;
    }

    if (! isPatchCompatible (*patch))
        return false;

    // The texts go into a new image, so that records sharing the old one (a snapshot, an undo copy)
    // keep it.
    DevicePatch written (*patch);
    written.modified = 1;
    const bool textsWritten = written.writeTextsToImage (getTextLanguage());
    // The edit buffer's patch changes in the table only once the pedal has taken it.
    const bool intoEditBuffer = editing && editorActive.load();
    std::vector<uint8_t> block;
    {
        const std::scoped_lock lock (patchMutex);
        if (written.number >= patchTable.patches.size())
        {
            debugLog ("ERROR writing patch %u: the pedal has no such place", written.number);
            return false;
        }
        if (! textsWritten || ! PatchTransferBlock::append (block, written, patchTable))
        {
            debugLog ("ERROR writing patch %u: its image cannot be sent", written.number);
            return false;
        }
        if (! intoEditBuffer)
            patchTable.patches[written.number] = written;
    }
    *patch = written;

    if (intoEditBuffer)
    {
        // The import carries exactly this patch.
        const auto request = makeImportRequest (written);
        if (! request.has_value())
            throw std::runtime_error ("ERROR writing patch " + std::to_string (written.number) + ": its image cannot be sent");
        try
        {
            sendAndCheck (writeRequest (*request));
        }
        catch (const std::exception&)
        {
            rereadEditBuffer();
            throw;
        }
        const std::scoped_lock lock (patchMutex);
        if (written.number < patchTable.patches.size())
            patchTable.patches[written.number] = written;
    }
    else if (disableUI)
    {
        auto request = writeRequest (makeRequest (CommandKey::PatchWrite));
        request.value = written.number;
        request.prepare = [] (Command& command) { command.writeAll = false; };
        sendAndCheck (request);
    }
    else
    {
        auto request = writeRequest (makeRequest (CommandKey::PatchWriteOnly));
        request.data = std::move (block);
        sendAndCheck (request);
    }

    // Confirmed: nothing of it is left to write, unless the entry has changed meanwhile.
    patch->modified = 0;
    const std::scoped_lock lock (patchMutex);
    auto& entries = patchTable.patches;
    if (written.number < entries.size() && entries[written.number].image == written.image)
        entries[written.number].modified = 0;
    return true;
}

// Sends the patch exactly as given: no compatibility check, no texts written into the image, and
// no change to the table or to any modified flag. False means that the place does not exist or the
// block could not be built, and then nothing was sent.
bool TN::writePatchToPlace (const DevicePatch& patch)
{
    std::vector<uint8_t> block;
    {
        const std::scoped_lock lock (patchMutex);
        if (patch.number >= patchTable.patches.size() || ! PatchTransferBlock::append (block, patch, patchTable))
            return false;
    }
    auto request = writeRequest (makeRequest (CommandKey::PatchWriteOnly));
    request.data = std::move (block);
    sendAndCheck (request);
    return true;
}

void TN::writeChangedPatches()
{
    {
        const std::scoped_lock lock (patchMutex);
        patchTable.renumber();
    }
    // Always the command whose handler sends each changed patch as the pedal asks for it.
    auto request = writeRequest (makeRequest (CommandKey::PatchWrite));
    // Runs on the command made from the request: writeAll selects the changed patches instead of
    // the single one in request.value, and the walk starts at entry 0.
    request.prepare = [] (Command& command)
    {
        command.writeAll = true;
        command.writeIndex = 0;
    };
    sendAndCheck (request);
}

// Sends one request for each of the nameLength positions, not just for those the name fills, so
// that a shorter name blanks out the rest of a longer one. "Lead" sends its letters at positions 0
// to 3 and spaces from 4 on; characters past nameLength are dropped. An exception midway leaves
// the earlier characters sent.
void TN::sendPatchName (const std::string& name)
{
    for (size_t i = 0; i < DevicePatch::nameLength; ++i)
    {
        const auto character = i < name.size() ? uint8_t (name[i]) : uint8_t (nameFill);
        auto request = makeRequest (CommandKey::PatchParamScroll);
        PatchCommandFields::setValueReport (request, nameUnit, uint8_t (i), character);
        // Unlike sendPatchValue, a character the pedal did not take fails the write.
        executeAndWait (request);
    }
}

bool TN::writePatchFromFile (const juce::File& file, uint32_t index, bool disableUI)
{
    const auto path = file.getFullPathName();
    DevicePatch patch;
    if (! loadPatchFile (file, patch, getTextLanguage()))
    {
        debugLog ("ERROR writing patch file %s: it cannot be read as a patch", path.toRawUTF8());
        return false;
    }
    {
        const std::scoped_lock lock (patchMutex);
        if (index >= patchTable.patches.size())
        {
            debugLog ("ERROR writing patch file %s: the pedal has no patch %u", path.toRawUTF8(), index);
            return false;
        }
        // The file's own number is replaced by that of the chosen entry, since WritePatch picks
        // the place by patch.number.
        patch.number = patchTable.patches[index].number;
    }

    if (! WritePatch (&patch, false, disableUI))
        return false;

    const std::scoped_lock lock (patchMutex);
    // WritePatch stored the patch under its number; this stores it under index, now with modified
    // cleared. It is skipped if the table shrank or the entry got another number during the send.
    if (index < patchTable.patches.size() && patchTable.patches[index].number == patch.number)
        patchTable.patches[index] = patch;
    return true;
}

// The job works on its own copies, so the caller's records keep their modified flags. The
// connection number is taken now, not when the job runs, so that a job left over from an earlier
// connection is refused.
bool TN::WritePatch (const std::vector<DevicePatch>& patches, std::function<void (bool)> done)
{
    const auto connection = getConnectionNumber();
    return queueJob ("Write patches", [this, copies = patches, connection]() mutable
    {
        return writeWithAudioOff ("patches", connection, [this, &copies]
        {
            bool all = true;
            // The call stands before "&& all" so that a patch that returns false does not stop the
            // rest: with results true, false, true all three are tried and the job reports false.
            // An exception does end the loop. While the editor is active, the editing patch gets
            // only its name.
            for (auto& patch : copies)
                all = WritePatch (&patch, editorActive.load(), false) && all;
            return all;
        });
    }, std::move (done));
}

bool TN::WritePatch (const std::vector<juce::File>& files, std::vector<uint32_t> indexes, std::function<void (bool)> done)
{
    const auto connection = getConnectionNumber();
    return queueJob ("Write patch files", [this, copies = files, indexes = std::move (indexes), connection]
    {
        return writeWithAudioOff ("patch files", connection, [this, &copies, &indexes]
        {
            bool all = copies.size() == indexes.size();
            if (! all)
                debugLog ("ERROR writing patch files: %d files for %d places; those without a place are left out",
                          int (copies.size()), int (indexes.size()));
            // Pairs files and places up to the shorter list: three files for two places write two
            // and still report false, because all started as false.
            for (size_t i = 0; i < std::min (copies.size(), indexes.size()); ++i)
                all = writePatchFromFile (copies[i], indexes[i], false) && all;
            return all;
        });
    }, std::move (done));
}

// Runs body with the pedal's audio off and turns exceptions into false. A body that returns false
// still takes the normal path: the audio goes on again and the listeners are told, as some of its
// patches may have been written.
bool TN::writeWithAudioOff (const char* what, uint32_t connection, const std::function<bool()>& body)
{
    if (getConnectionNumber() != connection)
    {
        debugLog ("ERROR writing %s: the pedal was connected again since the write was asked for", what);
        return false;
    }
    // A pedal that is gone would only let each request run out its time-out, and hold up the jobs
    // behind this one.
    const auto pedalGone = [this]
    {
        const auto now = getState();
        return now == DeviceState::Offline || now == DeviceState::Disconnected;
    };
    if (pedalGone())
    {
        debugLog ("ERROR writing %s: the pedal is not connected", what);
        return false;
    }

    bool result = false;
    try
    {
        sendAndCheck (makeRequest (CommandKey::DisableAudio));
        result = body();
        sendAndCheck (makeRequest (CommandKey::EnableAudio));
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR writing %s: %s", what, e.what());
        if (pedalGone())
            return false;
        // Reached when switching off, the body or switching on threw. The audio may be off, so it
        // is switched on once more; a second failure is only logged, so that no exception leaves
        // the job.
        try
        {
            executeAndWait (makeRequest (CommandKey::EnableAudio));
        }
        catch (const std::exception& again)
        {
            debugLog ("ERROR switching the audio on after a failed write: %s", again.what());
        }
        return false;
    }

    countFxUsage (false);
    call ([] (TonvaraDeviceDelegate*& listener) { listener->patchListChanged(); });
    return result;
}
