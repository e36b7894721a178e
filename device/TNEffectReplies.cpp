/*
 * Takes the pedal's answers to the effect commands apart and stores them in the model.
 * fxCommandReceived passes a reply through ReplyReading to handleEffectReply, which picks the
 * reader by the command's key. A completed edit-buffer dump replaces the editing patch and starts
 * a job that calls requestDisplayParams for the units in use; those replies come back through the
 * same switch and end in readDisplayParams. The editing patch and displayParams are touched under
 * patchMutex, which is not held while waiting for the pedal, because the reply being waited for
 * needs it.
 */
#include "device/TN.h"

#include "device/FileSystemRequests.h"
#include "device/PatchPredicates.h"
#include "device/ReplyReading.h"
#include "link/Command.h"
#include "online/SafeFileName.h"
#include "link/CommandTable.h"
#include "link/DebugLog.h"
#include "link/MessageTemplates.h"

#include <climits>
#include <cstdlib>
#include <optional>

// Replies of the effect commands, and the display-value requests whose replies fill displayParams.
namespace
{
    // The effect list's entry for an empty module; it has no record.
    const std::string bypassFileName = "BYPASS.KF2";
    constexpr uint32_t fileNameWidth = 14;
    constexpr uint32_t deviceInfoWidth = 16;
    // One "FX Param Info" range: three UINT16_L7 and one UINT32_L7.
    constexpr size_t paramRangeWidth = 11;
    // Display items of one unit that the model keeps; items beyond are the pedal's and ignored.
    constexpr size_t maxItemsPerUnit = 32;
    // The version a record made for an effect that only the pedal named starts with.
    constexpr uint64_t pedalEffectVersion = 1;

    // The leading decimal number of a text, as atoi reads it but without overflow (saturating).
    long leadingNumber (const std::string& text)
    {
        // Skips white space, takes one sign, then digits up to the first other character: " -12dB"
        // gives -12, and a text without leading digits gives 0.
        size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
            ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        long value = 0;
        // The limit leaves room for one more digit of up to 9. Once value is LONG_MAX it is above
        // the limit, so further digits leave it there, and its negation still fits a long.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value > (LONG_MAX - 9) / 10 ? LONG_MAX : value * 10 + (text[i] - '0');
        return negative ? -value : value;
    }

    // Index 4 on a list of two makes it five long, with default-made elements between. There is no
    // upper limit here, so callers check numbers that come from the pedal first. The reference is
    // good only until the same list grows again.
    template <typename T>
    T& growTo (std::vector<T>& list, size_t index)
    {
        if (list.size() <= index)
            list.resize (index + 1);
        return list[index];
    }
}

bool TN::fxCommandReceived (Command& command, bool isReply)
{
    return ReplyReading::handleReply (command, isReply, [&] (const SysExMessage& reply) { return handleEffectReply (command, reply); });
}

// Returns true on every path: a bare status carries no data, keys without a case are accepted
// unread, and the readers drop content they cannot use without failing the command.
bool TN::handleEffectReply (Command& command, const SysExMessage& reply)
{
    if (reply == SysExTemplate::get (SysExTemplate::Status))
        return true;

    switch (command.key)
    {
        case CommandKey::FxProductInfo:
        {
            // pos moves on with each read, so the reads must stay in this order. All are done
            // before the first member is assigned; should one throw, the old settings stay
            // complete.
            uint32_t pos = reply.getDataStart();
            const auto capacity = reply.readUINT16_L7 (pos);
            const auto reserved = reply.readByte (pos);
            const auto perScreen = reply.readByte (pos);
            const auto noteStyle = reply.readByte (pos);
            dspCapacity = capacity;
            productInfoReserved = reserved;
            effectsPerScreen = perScreen;
            tunerNoteStyle = noteStyle;
            break;
        }

        case CommandKey::FxGlobalData:
        {
            uint32_t pos = reply.getDataStart();
            const auto newTempo = reply.readUINT16_L7 (pos);
            // On/off bytes become bools by comparison with 0, so 2 also counts as on; the others
            // are kept as sent. The first two are the flags that canPlaceEffect loads for each
            // placement.
            uint8_t values[10];
            reply.readDATA (pos, sizeof values, values);
            tempo = newTempo;
            globalFlag10 = values[0] != 0;
            globalFlag11 = values[1] != 0;
            tunerCalibration = values[2];
            tunerType = values[3];
            tunerFlat = values[4];
            autoSave = values[5] != 0;
            bypassMute = values[6];
            monitorBalance = values[7];
            recordingGain = values[8];
            loopback = values[9];
            break;
        }

        case CommandKey::FxParamInfo:
        {
            if (! (reply == SysExTemplate::get (SysExTemplate::FxParamInfoData)))
                break; // the closing reply
            // Ask for the next entry first, so that one unreadable entry does not stop the others.
            command.nextReply -= 1;
            // With both counters one step back, the command stays at the same exchange and fetches
            // entry after entry, until a reply that does not match the data template ends it.
            command.sent -= 1;
            readFxParamInfo (reply);
            break;
        }

        case CommandKey::FxEditPatchDump:
            // The editing patch is replaced only once the command has completed; a reply seen in
            // any other state leaves it alone.
            if (command.state.load() == CommandState::Completed)
                readEditPatchDump (reply);
            break;

        case CommandKey::FxDisplayParam:
            readDisplayParams (command, reply);
            break;

        default:
            break;
    }
    return true;
}

void TN::readFxParamInfo (const SysExMessage& reply)
{
    // The name decides: a known effect gets its info and ranges from this reply, an unknown one
    // gets a record and is handed to the loader, and the bypass entry is passed over.
    uint32_t pos = reply.getDataStart();
    const auto name = reply.readSTRING (pos, fileNameWidth);

    auto* effect = installedEffects.findByFileName (name);
    if (effect == nullptr)
    {
        if (name == bypassFileName)
            return;
        // The name comes from the pedal and becomes the key of a new record, so it is checked
        // before the record is made.
        if (! isSafeFileName (name, FileSystemRequests::longestName))
        {
            debugLog ("Warning: FX Param Info names an invalid effect file");
            return;
        }
        effect = installedEffects.findOrCreate (name, pedalEffectVersion);
        effect->write ([] (KfxEffectFields& fields) { fields.installState = KfxInstallState::installed; });
        if (config.loadEffect != nullptr)
            config.loadEffect (effect);
        return;
    }

    std::array<uint8_t, deviceInfoWidth> info {};
    reply.readDATA (pos, deviceInfoWidth, info.data());
    const auto flag = reply.readByte (pos);

    std::vector<KfxParamRange> ranges;
    bool first = true;
    // A remainder shorter than one range is left unread. With 35 bytes left, three ranges are read
    // and 2 bytes remain; the first range only moves pos, so two are kept and paramRanges[0] is
    // the second one sent.
    while (reply.getBytes().size() - pos >= paramRangeWidth)
    {
        KfxParamRange range;
        range.max = reply.readUINT16_L7 (pos);
        range.value2 = reply.readUINT16_L7 (pos);
        range.value3 = reply.readUINT16_L7 (pos);
        range.flags = reply.readUINT32_L7 (pos);
        if (! first)
            ranges.push_back (range);
        first = false;
    }

    // Everything is decoded before this single write, so an exception while reading leaves the
    // record with its former info and ranges.
    effect->write ([&] (KfxEffectFields& fields)
                   {
                       fields.deviceInfo = info;
                       fields.deviceInfoFlag = flag;
                       fields.paramRanges = std::move (ranges);
                   });
}

// Returns the reply's flag, or nothing when there is no editing patch. An image that does not
// parse still sets editBufferAsStored and returns the flag; only malformed tells that case apart.
// It is set to true but not to false, so the caller must initialise it.
std::optional<uint8_t> TN::reloadEditingPatchFrom (const SysExMessage& reply, bool* malformed)
{
    uint32_t pos = reply.getDataStart();
    const auto flag = reply.readByte (pos);
    (void) reply.readUINT16_L7 (pos);
    // Unpacked into a local buffer before the lock is taken, which keeps patchMutex for the
    // parsing alone.
    const auto image = ReplyReading::unpackRest (reply, pos, ReplyReading::checksumWidth);

    const std::scoped_lock lock (patchMutex);
    auto* patch = getEditingPatch();
    if (patch == nullptr)
        return std::nullopt;
    if (! parsePatchImage (image, *patch, getTextLanguage()))
    {
        debugLog ("Warning: the pedal's dump of the editing patch is not a patch image");
        if (malformed != nullptr)
            *malformed = true;
    }
    editBufferAsStored = flag != 0;
    return flag;
}

void TN::readEditPatchDump (const SysExMessage& reply)
{
    const auto reloaded = reloadEditingPatchFrom (reply);
    if (! reloaded.has_value())
        return;

    // The count is read before the copy is made, so a value report arriving between the two shows
    // up as a higher count later. A flag of 0 means no copy and no snapshot.
    const auto reports = valueReportCount.load();
    auto asRead = *reloaded != 0 ? copyEditingPatch() : std::nullopt;
    // The full refresh waits for one reply per unit, so it runs as a job and not inside this reply
    // handler.
    jobs.start ("Display refresh", [this, flag = *reloaded, asRead = std::move (asRead), reports]
    {
        requestDisplayParams (allUnits);
        if (flag != 0)
            snapshotAfterRefresh (asRead, reports);
    });
}

void TN::readDisplayParams (const Command& command, const SysExMessage& reply)
{
    // A reply shorter than one item holds none (readItems leaves out a partial one).
    const auto items = DisplayReply::readItems (reply.getBytes(), reply.getDataStart());

    // The table index of the patch whose values changed: listeners get the number, never a pointer
    // into the table, which may be rebuilt before they read it.
    std::optional<uint32_t> changed;
    {
        const std::scoped_lock lock (patchMutex);
        auto* patch = getEditingPatch();

        for (const auto& item : items)
        {
            // Checked before growTo, which would otherwise enlarge displayParams to whatever
            // number the pedal sent.
            if (item.unit >= DisplayReply::unitCount)
            {
                debugLog ("Warning: display value for unit %d ignored", item.unit);
                continue;
            }

            auto& display = growTo (displayParams, item.unit);
            const auto text = item.getText();
            const auto note = DisplayReply::decodeNote (item.text, DisplayReply::textWidth);

            if (item.index >= 2 && ! text.empty())
            {
                // Index 2 is items[0] and index 33 is items[31]; 34 and above are skipped. An item
                // with an empty text does not get here, so the entry keeps what it showed.
                const size_t i = item.index - 2u;
                if (i >= maxItemsPerUnit)
                    continue;
                auto& shown = growTo (display.items, i);
                // Bit 0 tells a name from a value. Kind 11 (binary 1011) is a name with boldValue
                // 1, inverseName 0 and pedalMark 1.
                if ((item.kind & 1) != 0)
                {
                    shown.name = text;
                    shown.boldValue = (item.kind >> 1) & 1;
                    shown.inverseName = (item.kind >> 2) & 1;
                    shown.pedalMark = (item.kind >> 3) & 1;
                }
                else
                {
                    shown.valueText = text;
                    shown.noteCode = note.code;
                    shown.noteCount = note.count;
                    // Both branches write boldValue, so of a name and a value for the same item
                    // the one read last decides.
                    shown.boldValue = note.code != 0 ? 1 : 0;
                }
            }
            else if (item.index == 0 && item.kind == 0 && patch != nullptr)
            {
                // values[5] is the mask that canPlaceEffect wants to be 0 before a looper is
                // placed. For a unit in it the text is a looper state, not an on/off number; an
                // unknown text keeps the former state.
                if (testModuleMask (item.unit, patch->values[5]))
                {
                    if (const auto looper = LooperState::fromText (text))
                        display.state = *looper;
                    debugLog ("Looper: unit %d, text: %s", item.unit, text.c_str());
                }
                else if (! text.empty() && item.unit < patch->effectIds.size())
                {
                    const bool on = leadingNumber (text) != 0;
                    // Units are slots, and a module can take more than one. With extraSlots 0, 1,
                    // 0 the modules start at slots 0, 1 and 3, so slot 2 belongs to module 1; its
                    // second half has an on flag of its own.
                    const auto module = ::slotToModule (*patch, item.unit);
                    if (module < patch->modules.size())
                    {
                        auto& target = patch->modules[module];
                        if (isSecondHalfSlot (*patch, item.unit))
                            target.onSecondHalf = on ? 1 : 0;
                        else
                            target.on = on ? 1 : 0;
                    }
                }
            }
        }

        // A single unit's reply follows a switch or a value report: the pages redraw the unit from
        // this notice, whether or not the pedal's screen shows anything for it.
        if (command.writeAll && patch != nullptr)
            changed = patchTable.editingIndex;
    }

    // Called after patchMutex is released, so a listener may take it. Replies of a full refresh
    // have writeAll false and raise no notice here.
    if (changed.has_value())
        call ([number = *changed] (TonvaraDeviceDelegate*& listener) { listener->effectStatesChanged (number); });
}

void TN::requestDisplayParams (uint8_t unit)
{
    if (getState() != DeviceState::Connected)
        return;

    // Without an editing patch all unitCount units are asked; otherwise the patch's own count
    // applies, limited to unitCount.
    uint32_t moduleCount = unitCount;
    {
        const std::scoped_lock lock (patchMutex);
        if (const auto* patch = getEditingPatch())
            moduleCount = std::min (patch->moduleCount, unitCount);
    }

    const auto makeRequest = [] (uint8_t u, bool singleUnit)
    {
        CommandRequest request;
        request.code = CommandKey::FxDisplayParam;
        request.params = { 0, u, u, 0 };
        request.noCoalesce = true;
        // writeAll carries the kind of request to readDisplayParams, which notifies the listeners
        // only for a single unit.
        request.prepare = [singleUnit] (Command& command) { command.writeAll = singleUnit; };
        return request;
    };

    if (unit != allUnits)
    {
        // Only queued, so the MIDI input thread may ask too; it never waits for displayMutex, which
        // a thread waiting for the pedal holds.
        if (unit < moduleCount)
            enqueue (makeRequest (unit, true));
        return;
    }

    // Held for the whole refresh, so a second one cannot clear displayParams while this one is
    // filling it.
    const std::scoped_lock requests (displayMutex);
    {
        const std::scoped_lock lock (patchMutex);
        displayParams.clear();
    }
    // The stop flags are looked at before each unit, so a shutdown waits for one exchange at most,
    // not for the whole round.
    for (uint32_t u = 0; u < moduleCount && ! jobs.isStopping() && ! shuttingDown.load(); ++u)
    {
        try
        {
            executeAndWait (makeRequest (static_cast<uint8_t> (u), false));
        }
        catch (const std::exception&)
        {
            // The first failure ends the round. Units already answered keep their values, the rest
            // stay empty until they are asked for again.
            break;
        }
    }
}
