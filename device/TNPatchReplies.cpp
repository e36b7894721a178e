#include "device/TN.h"

#include "device/PatchCommandFields.h"
#include "device/PatchPredicates.h"
#include "device/PatchTransferBlock.h"
#include "device/ReplyReading.h"
#include "link/Command.h"
#include "link/CommandTable.h"
#include "link/DebugLog.h"
#include "link/L7Numbers.h"
#include "link/MessageTemplates.h"
#include "link/RespondenceParser.h"

#include <algorithm>
#include <array>
#include <exception>

// Replies of the patch commands, the patch messages the pedal pushes, and the messages of the patch
// commands that are built from the model's values.
namespace
{
    using namespace SlotParam;
    using namespace PatchValue;

    // Display style of a number part, from the first non-zero byte of its four format bytes.
    constexpr uint32_t upperLetter = 3;

    // A request of the same command that may move the display window first.
    constexpr uint8_t editMessageCount = 2;

    struct NumberFormat
    {
        uint32_t style = PatchTable::hidden;
        uint8_t width = 0;
    };

    // The width is the number of non-zero bytes, and the first of them alone picks the style.
    // Bytes 0, 3, 1, 0 give a lower-case letter part of width 2; 0, 0, 1, 1 give a decimal part of
    // width 2. Four zeros leave the defaults, a hidden part of width 0.
    NumberFormat readNumberFormat (const std::array<uint8_t, 4>& bytes)
    {
        NumberFormat format;
        bool styled = false;
        for (const auto byte : bytes)
        {
            if (byte == 0)
                continue;
            ++format.width;
            if (styled)
                continue;
            styled = true;
            format.style = byte == 3 ? uint32_t { PatchTable::lowerLetter }
                         : byte == 2 ? upperLetter
                                     : uint32_t { PatchTable::decimal };
        }
        return format;
    }

    // pos goes through by reference, so that the caller's next read starts behind the four bytes.
    std::array<uint8_t, 4> readFormatBytes (const SysExMessage& reply, uint32_t& pos)
    {
        std::array<uint8_t, 4> bytes {};
        reply.readDATA (pos, static_cast<uint32_t> (bytes.size()), bytes.data());
        return bytes;
    }

    // Where a patch image from the pedal belongs, and the image.
    struct PatchData
    {
        uint32_t bank = 0, group = 0, position = 0;
        juce::MemoryBlock image;
    };

    // The reads must stay in the order of the message, since each one moves pos. The fourth number
    // is read and dropped only to bring pos to the start of the packed image.
    PatchData readPatchData (const SysExMessage& reply)
    {
        PatchData data;
        uint32_t pos = reply.getDataStart();
        data.bank = reply.readUINT16_L7 (pos);
        data.group = reply.readUINT16_L7 (pos);
        data.position = reply.readUINT16_L7 (pos);
        (void) reply.readUINT16_L7 (pos);
        data.image = ReplyReading::unpackRest (reply, pos, ReplyReading::checksumWidth);
        return data;
    }

    bool isReplyOf (const SysExMessage& reply, int templateNumber)
    {
        return reply == SysExTemplate::get (templateNumber);
    }

    // The broadcast of editingPatchValueChanged with that kind.
    std::function<void (TonvaraDeviceDelegate*&)> valueChanged (PatchChangeKind kind)
    {
        // The kind is captured by value, because the function may run after valueChanged has
        // returned.
        return [kind] (TonvaraDeviceDelegate*& listener) { listener->editingPatchValueChanged (static_cast<uint32_t> (kind)); };
    }

}

// True says only that the reply was a status message, also when that status reports an error. A
// caller that must know whether the pedal refused has to look at command.state afterwards, as
// handlePatchWrite and handleImportClipboard do.
bool TN::checkRespondence (const SysExMessage& reply, Command& command)
{
    if (! isReplyOf (reply, SysExTemplate::Status))
        return false;

    const BasicRespondence status (reply);
    if (! status.isOk())
    {
        debugLog ("ERROR in command : %s - %s", command.name.c_str(), status.getMessage().c_str());
        ReplyReading::failRun (command);
    }
    return true;
}

// Works in two directions. Without a reply it fills in the command's next message, and false then
// means that none was prepared; with a reply it passes the message on to handlePatchReply.
bool TN::patchCommandReceived (Command& command, bool isReply)
{
    if (! isReply)
        return preparePatchMessage (command);
    return ReplyReading::handleReply (command, isReply, [&] (const SysExMessage& reply) { return handlePatchReply (command, reply); });
}

bool TN::handlePatchReply (Command& command, const SysExMessage& reply)
{
    // A parameter change is applied whatever command is being answered, before the command's own
    // handling. The pedal can report one while another command is running.
    if (isReplyOf (reply, SysExTemplate::ParamChange))
        applyParamChange (reply);

    switch (command.key)
    {
        case CommandKey::PatchInfo:
            readPatchInfo (reply);
            break;

        case CommandKey::PatchLoad:
            readLoadedPatch (reply);
            break;

        case CommandKey::PatchSave:
            // A save is answered in two forms: the stored patch itself, which refreshes its table
            // entry, or a selection. The selection starts one reply later than in the other
            // commands, hence the 1.
            if (isReplyOf (reply, SysExTemplate::PatchData))
            {
                if (! reparseStoredPatch (reply))
                    debugLog ("Warning: the pedal saved a patch that the patch table does not hold");
                break;
            }
            readPatchSelection (command, reply, 1);
            break;

        case CommandKey::PatchGetSelected:
        case CommandKey::PatchSelectEditor:
        case CommandKey::PatchSelectionListen:
            readPatchSelection (command, reply, 0);
            break;

        case CommandKey::PatchChangeListen:
        case CommandKey::PatchParamChange:
        case CommandKey::PatchParamTypeChange:
        {
            if (! isReplyOf (reply, SysExTemplate::EditPatchDump))
                break;
            bool malformed = false;
            // The flag is optional: without one no refresh starts. A flag of 0 still starts the
            // refresh, but without a snapshot. A patch the pedal pushed by itself is reported as
            // reloaded, one that answers an edit as changed.
            if (const auto flag = reloadEditingPatchFrom (reply, &malformed))
                startPatchRefresh (*flag, command.key != CommandKey::PatchChangeListen);
            // An edit whose answer the model cannot follow did not reach the patch.
            if (malformed && command.key != CommandKey::PatchChangeListen)
                ReplyReading::failRun (command);
            break;
        }

        case CommandKey::PatchWrite:
            handlePatchWrite (command, reply);
            break;

        case CommandKey::PatchImportClipboard:
            handleImportClipboard (command, reply);
            break;

        case CommandKey::PatchDump:
            readPatchDump (reply);
            break;

        default:
            break;
    }
    return true;
}

bool TN::preparePatchMessage (Command& command)
{
    using namespace PatchCommandFields;

    switch (command.key)
    {
        // The edit takes two messages, told apart by command.sent: at 0 the display window is
        // moved, at 1 the value itself goes out, and from 2 on there is nothing left to send.
        // Without a valid window, sent jumps to 1 and the first message is the edit.
        case CommandKey::PatchParamEdit:
        case CommandKey::PatchParamTypeChange:
        {
            if (command.sent == 0 && ! editWindowValid (command))
                command.sent = 1; // no window to move: only the edit goes out
            if (command.sent >= editMessageCount)
                return false;
            if (command.sent == 0)
                setValueReport (command.request, patchWideUnit, PatchWide::window, editWindow (command));
            else
                setValueReport (command.request, editSlot (command), editParam (command), editValue (command));
            return true;
        }

        case CommandKey::PatchSelectEditor:
        {
            uint32_t perGroup = 0;
            {
                const std::scoped_lock lock (patchMutex);
                perGroup = patchTable.patchesPerGroup;
            }
            // The divisions below need a group size, which is stored by readPatchInfo. Until then
            // the command fails here instead of dividing by zero.
            if (perGroup == 0)
            {
                debugLog ("ERROR in command : %s - no patch table", command.name.c_str());
                ReplyReading::failRun (command);
                return false;
            }

            const uint32_t number = selectNumber (command);
            const uint32_t group = number / perGroup;
            uint8_t byte = 0;
            // The number goes out as three messages of one 7-bit byte: high part of the group, low
            // part of the group, place in the group. With 3 patches per group, number 400 is group
            // 133, place 1, sent as 1, 5, 1. readPatchSelection puts the same bytes together
            // again.
            switch (command.sent)
            {
                case 0:  byte = static_cast<uint8_t> ((group >> 7) & 0x7F); break;
                case 1:  byte = static_cast<uint8_t> (group & 0x7F); break;
                default: byte = static_cast<uint8_t> ((number % perGroup) & 0x7F); break;
            }
            command.request.params.fill (0);
            command.request.params[0] = byte;
            command.request.data.clear();
            command.request.text.clear();
            return true;
        }

        default:
            return false;
    }
}

void TN::applyParamChange (const SysExMessage& reply)
{
    uint32_t pos = reply.getDataStart();
    const auto first = reply.readByte (pos);
    const auto unit = reply.readByte (pos);
    const auto param = reply.readByte (pos);
    const auto value = reply.readUINT32_L7 (pos);
    debugLog ("Change param received (%d): module %d, paramNum %d, value: %d", first, unit, param, static_cast<int> (value));
    ++valueReportCount;

    uint32_t kind = 0;
    bool nameChanged = false;
    bool tunerChanged = false;
    std::vector<uint8_t> displayUnits;

    if (unit == nameUnit)
    {
        const std::scoped_lock lock (patchMutex);
        if (auto* patch = getEditingPatch())
        {
            const auto character = static_cast<char> (value & 0xFF);
            if (param < patch->name.size())
                patch->name[param] = character;
            else if (patch->name.size() < DevicePatch::nameLength)
                patch->name.push_back (character);
            else
                debugLog ("Warning: PrmChange for a name character beyond the name's %d!", int (DevicePatch::nameLength));
            kind = static_cast<uint32_t> (PatchChangeKind::NameCharacter);
            nameChanged = true;
        }
    }
    else if (unit == patchWideUnit)
    {
        const auto byte = static_cast<uint8_t> (value);
        switch (param)
        {
            case PatchWide::level:
            {
                const std::scoped_lock lock (patchMutex);
                if (auto* patch = getEditingPatch())
                    patch->values[levelValue] = value;
                kind = static_cast<uint32_t> (PatchChangeKind::Level);
                break;
            }
            case PatchWide::window:
            {
                const std::scoped_lock lock (patchMutex);
                if (auto* patch = getEditingPatch())
                    for (size_t i = 0; i < windowWidth; ++i)
                        patch->values[windowValue + i] = (value + i) & 0xFF;
                kind = static_cast<uint32_t> (PatchChangeKind::DisplayWindow);
                break;
            }
            case PatchWide::tempo:
                if (first != 1)
                    tempo = static_cast<uint16_t> (value);
                kind = static_cast<uint32_t> (PatchChangeKind::Tempo);
                break;
            case PatchWide::flag10:
                globalFlag10 = value != 0;
                kind = static_cast<uint32_t> (PatchChangeKind::GlobalFlags);
                break;
            case PatchWide::flag11:
                globalFlag11 = value != 0;
                kind = static_cast<uint32_t> (PatchChangeKind::GlobalFlags);
                break;
            case PatchWide::autoSave:
                autoSave = value != 0;
                kind = static_cast<uint32_t> (PatchChangeKind::AutoSave);
                break;
            case PatchWide::tunerCalibration: tunerCalibration = byte; tunerChanged = true; break;
            case PatchWide::tunerType:        tunerType = byte;        tunerChanged = true; break;
            case PatchWide::tunerFlat:        tunerFlat = byte;        tunerChanged = true; break;
            case PatchWide::bypassMute:       bypassMute = byte;       tunerChanged = true; break;
            case PatchWide::monitorBalance:   monitorBalance = byte;   tunerChanged = true; break;
            case PatchWide::recordingGain:    recordingGain = byte;    tunerChanged = true; break;
            case PatchWide::loopback:         loopback = byte;         tunerChanged = true; break;
            default:
                debugLog ("Warning: PrmChange::Other case not handled!");
                break;
        }
    }
    else if (unit < unitCount)
    {
        const std::scoped_lock lock (patchMutex);
        if (auto* patch = getEditingPatch())
        {
            kind = static_cast<uint32_t> (PatchChangeKind::EffectParam);
            const auto index = ::slotToModule (*patch, unit);
            const bool known = index < patch->modules.size();

            if (param == onOffParam)
            {
                // The second unit of a two-slot effect has a switch of its own, which also picks
                // the knob page of both units: both are shown again.
                const bool secondHalf = isSecondHalfSlot (*patch, unit);
                if (known)
                {
                    auto& module = patch->modules[index];
                    auto& on = secondHalf ? module.onSecondHalf : module.on;
                    if (testModuleMask (unit, patch->values[switchMaskValue]))
                        on = on != 0 ? 0 : 1;
                    else
                        on = value != 0 ? 1 : 0;
                }
                if (secondHalf)
                    displayUnits.push_back (static_cast<uint8_t> (unit - 1));
                displayUnits.push_back (unit);
            }
            else if (param >= firstEffectParam)
            {
                const size_t paramIndex = param - firstEffectParam;
                if (known && paramIndex < patch->modules[index].params.size())
                {
                    auto& module = patch->modules[index];
                    module.params[paramIndex] = value;
                    if (module.extraSlots != 0)
                        displayUnits.push_back (static_cast<uint8_t> (unit + 1));
                    displayUnits.push_back (unit);
                }
                else
                {
                    debugLog ("Warning: PrmChange received for invalid index (mod: %d, param: %d)!", unit, param);
                }
            }
        }
    }
    else
    {
        debugLog ("Warning: PrmChange received for invalid index (mod: %d, param: %d)!", unit, param);
    }

    // Queued only, so safe on the MIDI input thread; patchMutex is free again.
    for (const auto displayUnit : displayUnits)
        requestDisplayParams (displayUnit);
    if (nameChanged)
        callAsync ([] (TonvaraDeviceDelegate*& listener) { listener->patchListChanged(); });
    if (tunerChanged)
        callAsync ([] (TonvaraDeviceDelegate*& listener) { listener->tunerStateChanged (TunerState::dataChanged); });
    if (first == 0 && kind != 0)
        call ([kind] (TonvaraDeviceDelegate*& listener) { listener->editingPatchValueChanged (kind); });
}

void TN::readPatchInfo (const SysExMessage& reply)
{
    // Read whole before anything is stored: a short reply changes nothing.
    uint32_t pos = reply.getDataStart();
    const auto count = reply.readUINT16_L7 (pos);
    const auto chunkSize = reply.readUINT16_L7 (pos);
    const auto perBank = reply.readUINT16_L7 (pos);
    const auto perGroup = reply.readUINT16_L7 (pos);
    const auto mode = reply.readByte (pos);
    // From here the reply repeats one pattern for position, group and bank: a base byte, then four
    // format bytes that readNumberFormat turns into style and width.
    const auto positionBase = reply.readByte (pos);
    const auto position = readNumberFormat (readFormatBytes (reply, pos));
    const auto groupBase = reply.readByte (pos);
    const auto group = readNumberFormat (readFormatBytes (reply, pos));
    const auto bankBase = reply.readByte (pos);
    const auto bank = readNumberFormat (readFormatBytes (reply, pos));

    // All fields change under one lock, so that another thread holding patchMutex never sees the
    // counts of one reply with the numbering of another. The patches already in the table are left
    // alone.
    const std::scoped_lock lock (patchMutex);
    auto& table = patchTable;
    table.patchCount = count;
    table.transferChunkSize = chunkSize;
    table.patchesPerBank = perBank;
    table.patchesPerGroup = perGroup;
    table.numberingMode = mode;
    table.positionBase = positionBase;
    table.positionStyle = position.style;
    table.positionWidth = position.width;
    table.groupBase = groupBase;
    table.groupStyle = group.style;
    table.groupWidth = group.width;
    table.bankBase = bankBase;
    table.bankStyle = bank.style;
    table.bankWidth = bank.width;
}

// The caller must hold patchMutex, and the pointer is good only until the patches vector changes.
// When the patches lie in number order the first test finds the entry at once; with 0, 1, 3
// loaded, number 3 sits at index 2 and is found by the search. Null means that the number is not
// in the table.
DevicePatch* TN::findPatch (uint32_t number)
{
    auto& patches = patchTable.patches;
    if (number < patches.size() && patches[number].number == number)
        return &patches[number];
    for (auto& patch : patches)
        if (patch.number == number)
            return &patch;
    return nullptr;
}

void TN::readLoadedPatch (const SysExMessage& reply)
{
    auto data = readPatchData (reply);

    // The image is parsed into a local patch before the lock is taken, so that patchMutex is held
    // only for the number and the storing.
    DevicePatch patch;
    if (! parsePatchImage (data.image, patch, getTextLanguage()))
        debugLog ("Warning: patch (bank %u, group %u, position %u) from the pedal is not a patch image",
                  data.bank, data.group, data.position);

    const std::scoped_lock lock (patchMutex);
    patch.number = patchTable.toIndex (data.bank, data.group, data.position);
    // A patch loaded again replaces its entry, so that the table keeps one entry per number.
    if (auto* existing = findPatch (patch.number))
        *existing = std::move (patch);
    else
        patchTable.patches.push_back (std::move (patch));
}

bool TN::reparseStoredPatch (const SysExMessage& reply)
{
    const auto data = readPatchData (reply);
    const auto language = getTextLanguage();

    const std::scoped_lock lock (patchMutex);
    auto* patch = findPatch (patchTable.toIndex (data.bank, data.group, data.position));
    if (patch == nullptr)
        return false;
    if (! parsePatchImage (data.image, *patch, language))
        debugLog ("Warning: the pedal's patch %u is not a patch image", patch->number);
    return true;
}

void TN::readPatchSelection (Command& command, const SysExMessage& reply, uint32_t firstSelectReply)
{
    using namespace PatchCommandFields;

    // nextReply already counts this reply, so the first one arrives as 1. With firstSelectReply 0
    // it gives byte 0; with 1, as for a save, the first reply is skipped and the second gives byte
    // 0. The test also keeps the unsigned subtraction below from wrapping.
    if (command.nextReply <= firstSelectReply)
        return;
    const uint32_t i = command.nextReply - 1 - firstSelectReply;
    if (i >= selectByteCount)
        return;

    uint32_t pos = reply.getDataStart();
    selectByte (command, i) = reply.read7Bit (pos);

    const bool listening = command.key == CommandKey::PatchSelectionListen;
    // A listening command counts its bytes to know when the selection is whole; the others wait
    // until the command has completed.
    const bool selectionDone = listening ? i + 1 == selectByteCount : command.state.load() == CommandState::Completed;
    if (! selectionDone)
        return;

    uint32_t perGroup = 0;
    {
        const std::scoped_lock lock (patchMutex);
        perGroup = patchTable.patchesPerGroup;
    }
    // The first two bytes are one 14-bit group number, high part first: bytes 1, 5, 1 with 3
    // patches per group give 1 * 128 + 5 = 133, and 133 * 3 + 1 = patch 400.
    const uint32_t bankIndex = uint32_t { selectByte (command, 0) } * 128 + selectByte (command, 1);
    setEditingPatchFromHw (bankIndex * perGroup + selectByte (command, 2));

    if (listening)
    {
        // Ready to match the next selection from its first message.
        command.state = CommandState::Idle;
        command.nextReply = 0;
    }
}

void TN::setEditingPatchFromHw (uint32_t index)
{
    bool same = false;
    {
        const std::scoped_lock lock (patchMutex);
        if (index >= patchTable.patches.size())
        {
            debugLog ("Warning: the pedal selected patch %u, which the patch table does not hold", index);
            return;
        }
        same = patchTable.editingIndex == index;
        patchTable.editingIndex = index;
    }

    if (same)
    {
        snapshotEditingPatch();
        return;
    }

    const auto reports = valueReportCount.load();
    jobs.start ("Patch selected on the pedal", [this, asRead = copyEditingPatch(), reports]
    {
        requestDisplayParams (allUnits);
        snapshotAfterRefresh (asRead, reports);
        call (valueChanged (PatchChangeKind::PatchSelected));
    });
}

void TN::startPatchRefresh (uint8_t flag, bool patchChanged)
{
    const auto reports = valueReportCount.load();
    auto asRead = flag != 0 ? copyEditingPatch() : std::nullopt;
    jobs.start ("Patch reload refresh", [this, flag, patchChanged, asRead = std::move (asRead), reports]
    {
        requestDisplayParams (allUnits);
        if (flag != 0)
            snapshotAfterRefresh (asRead, reports);
        countFxUsage (false);
        if (patchChanged)
        {
            call ([] (TonvaraDeviceDelegate*& listener) { listener->editingPatchChanged(); });
            return;
        }
        call (valueChanged (PatchChangeKind::PatchReloaded));
    });
}

void TN::readPatchDump (const SysExMessage& reply)
{
    if (! reparseStoredPatch (reply))
    {
        debugLog ("Warning: the pedal stored a patch that the patch table does not hold");
        return;
    }

    const bool editor = editorActive.load();
    if (editor)
    {
        callAsync (valueChanged (PatchChangeKind::PatchDumped));
    }
    // With an active editor and auto-save on, PatchDumped is the only notice. With auto-save off
    // the patch list is reported as well, and without an editor the list alone. The snapshot below
    // is taken in all three cases.
    if (! (editor && autoSave.load()))
    {
        countFxUsage (false);
        callAsync ([] (TonvaraDeviceDelegate*& listener) { listener->patchListChanged(); });
    }
    snapshotEditingPatch();
}

// Needs patchMutex held by the caller. The patch counts as unmodified as soon as its block is
// built, before the pedal has accepted it, so a refusal has to call remarkModified. On false the
// request is untouched and the modified mark stays.
bool TN::buildPatchTransferRequest (CommandRequest& request, DevicePatch& patch)
{
    std::vector<uint8_t> block;
    if (! PatchTransferBlock::append (block, patch, patchTable))
        return false;

    patch.modified = 0;
    request = CommandRequest();
    request.data = std::move (block);
    return true;
}

void TN::remarkModified (uint32_t number)
{
    const std::scoped_lock lock (patchMutex);
    if (auto* patch = findPatch (number))
        patch->modified = 1;
}

// Runs while a reply is being handled, so a failure to queue is logged here and not thrown into
// the handler.
void TN::restoreAfterRefusal (uint64_t closingCommand)
{
    CommandRequest request;
    request.code = closingCommand;
    request.noCoalesce = true;
    try
    {
        enqueue (request);
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR queuing the end of a refused transfer: %s", e.what());
    }
}

// Each status reply moves the write one step. The first reply prepares the patch; when all patches
// are written, each further reply prepares the next modified one until none is left. Preparing
// means replacing command.request, which is then sent as the next message.
void TN::handlePatchWrite (Command& command, const SysExMessage& reply)
{
    checkRespondence (reply, command);
    if (command.state.load() == CommandState::Error)
    {
        // Refused in the middle: the job failed, the refused patch is still to be written, and the
        // pedal gets its audio back.
        if (command.nextReply == PatchCommandFields::patchDataReply)
            remarkModified (command.writeAll ? command.writeIndex - 1 : PatchCommandFields::writeNumber (command));
        // If the last reply was the refused one, the closing message has already gone out and is
        // not queued again.
        if (command.nextReply < command.replies.size())
            restoreAfterRefusal (CommandKey::EnableAudio);
        return;
    }

    if (command.state.load() == CommandState::Completed)
    {
        countFxUsage (false);
        call ([] (TonvaraDeviceDelegate*& listener) { listener->patchListChanged(); });
        return;
    }

    if (! (command.nextReply == 1 || command.writeAll) || command.state.load() != CommandState::Processing)
        return;

    bool found = false;
    bool built = false;
    uint32_t number = 0;
    {
        const std::scoped_lock lock (patchMutex);
        DevicePatch* patch = nullptr;
        if (command.writeAll)
        {
            // Every number looked at is passed, so the search ends after at most one look-up per entry.
            for (size_t looked = 0; looked <= patchTable.patches.size(); ++looked)
            {
                // The index stays in the command between replies. With patches 0 to 4 and only 3
                // modified, the first search stops at 3 and leaves 4; the next one passes 4, finds
                // no patch 5 and ends the transfer.
                patch = findPatch (command.writeIndex++);
                if (patch == nullptr || patch->modified != 0)
                    break;
            }
        }
        else
        {
            number = PatchCommandFields::writeNumber (command);
            patch = findPatch (number);
        }

        // A single patch is sent even if it is unmodified, since it was asked for by number. When
        // all are written, the modified mark decides.
        if (patch != nullptr && (patch->modified != 0 || ! command.writeAll))
        {
            found = true;
            number = patch->number;
            built = buildPatchTransferRequest (command.request, *patch);
        }
    }

    if (! found && ! command.writeAll)
    {
        // The patch asked for is not in the table: nothing is written, and that is no success.
        debugLog ("ERROR in command : %s - no patch %u to write", command.name.c_str(), number);
        ReplyReading::failRun (command);
        restoreAfterRefusal (CommandKey::EnableAudio);
        return;
    }

    if (! found)
    {
        // Nothing more to write: the next message gives the audio back and ends the transfer.
        command.sent = 2;
        command.nextReply = 2;
        return;
    }

    if (! built)
    {
        debugLog ("ERROR in command : %s - patch %u cannot be sent", command.name.c_str(), number);
        ReplyReading::failRun (command);
        restoreAfterRefusal (CommandKey::EnableAudio);
        return;
    }

    // While sent is 1, the patch-data message is next anyway. At 2 it has already been answered,
    // so both counters go back by one together; moving only one would match replies to the wrong
    // message.
    if (command.writeAll && command.sent == 2)
    {
        // The patch-data message goes out once more, for this patch.
        command.nextReply -= 1;
        command.sent = 1;
    }
}

void TN::handleImportClipboard (Command& command, const SysExMessage& reply)
{
    if (! checkRespondence (reply, command))
        return;
    // A request that carries its patch's transfer block sends that, and marks nothing in the table.
    const bool carried = command.transferData.getSize() > 0;
    if (command.state.load() == CommandState::Error)
    {
        // Only a patch that was taken from the table and really put into the request lost its
        // modified mark. A carried block never touched it, and empty data means that no patch was
        // sent.
        if (! carried && command.nextReply == PatchCommandFields::patchDataReply && command.request.data.size() > 0)
            remarkModified (PatchCommandFields::importNumber (command));
        if (command.nextReply < command.replies.size())
            restoreAfterRefusal (CommandKey::EnableUi);
        return;
    }

    if (command.sent == 3)
    {
        countFxUsage (false);
        call ([] (TonvaraDeviceDelegate*& listener) { listener->patchListChanged(); });
        return;
    }

    // The patch data has to be ready after the first message is answered and before the second
    // goes out; other replies need no work.
    if (command.sent != 1)
        return;

    if (carried)
    {
        const auto* block = static_cast<const uint8_t*> (command.transferData.getData());
        // The block is copied and not moved out: later replies work out carried from transferData
        // again, and an emptied block would make a refusal mark a table patch.
        command.request = CommandRequest();
        command.request.data.assign (block, block + command.transferData.getSize());
        return;
    }

    bool built = false;
    bool found = false;
    {
        const std::scoped_lock lock (patchMutex);
        // Only the first modified patch in table order is sent; others keep their mark. Its number
        // is stored in the command, because a refusal arrives in a later call that needs it for
        // remarkModified.
        const auto changed = std::find_if (patchTable.patches.begin(), patchTable.patches.end(),
                                           [] (const DevicePatch& p) { return p.modified != 0; });
        if (changed != patchTable.patches.end())
        {
            found = true;
            PatchCommandFields::importNumber (command) = changed->number;
            built = buildPatchTransferRequest (command.request, *changed);
        }
    }

    if (! found)
    {
        // No patch to send: the edit buffer stays as it is and the user interface comes back.
        command.request = CommandRequest();
        command.sent = 2;
        command.nextReply = 2;
        return;
    }
    if (! built)
    {
        debugLog ("ERROR in command : %s - the patch cannot be sent", command.name.c_str());
        ReplyReading::failRun (command);
        restoreAfterRefusal (CommandKey::EnableUi);
    }
}

// Builds the transfer block at once, so later changes to the patch do not reach the request, and
// leaves the modified mark alone. The lock is for patchTable, which the block also depends on.
// Without a block there is no request.
std::optional<CommandRequest> TN::makeImportRequest (const DevicePatch& patch)
{
    std::vector<uint8_t> block;
    {
        const std::scoped_lock lock (patchMutex);
        if (! PatchTransferBlock::append (block, patch, patchTable))
            return std::nullopt;
    }

    auto request = makeRequest (CommandKey::PatchImportClipboard);
    request.value = patch.number;
    // The function owns its copy of the block. Placing it in transferData is what makes
    // handleImportClipboard treat the patch as carried and skip the search for a modified one.
    request.prepare = [data = juce::MemoryBlock (block.data(), block.size())] (Command& command)
    {
        command.transferData = data;
    };
    return request;
}
