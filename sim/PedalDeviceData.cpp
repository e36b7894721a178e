/*
 * Keeps the simulated pedal's answers as plain data and turns them into MIDI messages when the
 * host asks. The static functions build messages purely from their arguments, while attach
 * registers handlers that pass the current members to them. Setters, getters and handlers may run
 * on different threads, so they meet at one mutex that isn't recursive: code already running under
 * it reads members directly and must not call the locking methods. Attach has to come before tuner
 * data can be pushed, but values may be set before or after it, since handlers read them at the
 * time of each request.
 */
#include "sim/PedalDeviceData.h"

#include "link/Crc32.h"
#include "link/L7Numbers.h"
#include "link/MessageTemplates.h"
#include "link/SevenBitPacking.h"
#include "sim/PedalDisplayItems.h"
#include "sim/PedalEffectList.h"
#include "sim/PedalFileSystem.h"
#include "sim/PedalMessages.h"
#include "sim/PedalModuleDescription.h"
#include "sim/SimulatedPedal.h"

#include <functional>

namespace
{
    using Bytes = std::vector<uint8_t>;

    // Fixed field widths: a shorter text is filled with zeros and a longer one is cut, so a text
    // of full width has no terminating zero.
    constexpr size_t effectNameWidth = 14;
    constexpr size_t displayTextWidth = 10;
    // Index of the unit byte in a display request, behind three leading bytes and two function
    // bytes.
    constexpr size_t displayUnitAt = 5;

    // Puts the shared three-byte prefix before the function bytes and the data. No byte is masked
    // here, and SysEx data bytes must stay below 0x80, so the callers have to pass 7-bit values.
    juce::MidiMessage vendor (Bytes function, const Bytes& tail)
    {
        Bytes body { 0x52, 0x00, 0x6E };
        body.insert (body.end(), function.begin(), function.end());
        body.insert (body.end(), tail.begin(), tail.end());
        return PedalMessages::sysEx (body);
    }

    // 64 level bytes as one stream of 7-bit groups, least significant bits first.
    void appendLevelStream (Bytes& out, const std::array<uint8_t, 64>& levels)
    {
        // Holds the bits not yet sent. At most 6 are left over before a level is added, so there
        // are never more than 14 and one level yields one or two groups. Levels 0xFF, 0x01 start
        // the stream with 0x7F, then 0x03, and carry 2 bits on.
        uint32_t bits = 0;
        int count = 0;
        for (const auto level : levels)
        {
            bits |= uint32_t { level } << count;
            count += 8;
            while (count >= 7)
            {
                out.push_back (static_cast<uint8_t> (bits & 0x7F));
                bits >>= 7;
                count -= 7;
            }
        }
        // 64 levels are 512 bits: 73 full groups and one bit over, which goes out here as the 74th
        // byte.
        if (count > 0)
            out.push_back (static_cast<uint8_t> (bits & 0x7F));
    }

    // The module with the effect id among the installed modules of the file system: the effect
    // list names its file, the parameter information its ranges.
    std::optional<PedalModuleDescription> describeModule (const PedalFileSystem* files,
                                                          const std::vector<PedalDeviceData::EffectEntry>& entries, uint32_t effectId)
    {
        // Without a file system, or without the list file in it, no module can be described.
        const auto list = files != nullptr ? files->getFile (PedalEffectList::fileName) : std::nullopt;
        if (! list.has_value())
            return std::nullopt;
        for (const auto& listed : PedalEffectList::parse (*list))
        {
            // The first installed entry with the id decides. If its file is missing the search
            // ends there, even if a later entry has the same id.
            if (listed.effectId != effectId || ! listed.installed)
                continue;
            const auto file = files->getFile (listed.fileName);
            if (! file.has_value())
                return std::nullopt;
            // Stays empty when no entry names the file; if several do, the last one's ranges
            // count.
            std::vector<PedalDeviceData::ParamRange> ranges;
            for (const auto& entry : entries)
                if (entry.fileName == listed.fileName)
                    ranges = entry.ranges;
            return PedalModuleDescription::read (*file, ranges);
        }
        return std::nullopt;
    }

    void appendMasks (Bytes& out, const PedalDeviceData::Support& support)
    {
        // Both support replies start with these two masks in this order.
        appendUINT32_L7 (out, support.groupMask);
        appendUINT64_L7 (out, support.levelMask);
    }
}

juce::MidiMessage PedalDeviceData::productInfoReply (const ProductInfo& info)
{
    Bytes tail;
    appendUINT16_L7 (tail, info.dspCapacity);
    tail.push_back (info.reserved);
    tail.push_back (info.effectsPerScreen);
    tail.push_back (info.tunerNoteStyle);
    return vendor ({ 0x64, 0x10 }, tail);
}

juce::MidiMessage PedalDeviceData::globalDataReply (const GlobalData& data)
{
    Bytes tail;
    appendUINT16_L7 (tail, data.tempo);
    tail.insert (tail.end(), data.values.begin(), data.values.end());
    return vendor ({ 0x64, 0x09 }, tail);
}

juce::MidiMessage PedalDeviceData::kfxSupportReply (const Support& support)
{
    Bytes tail;
    appendMasks (tail, support);
    // The level stream is what sets this reply apart from the patch-support one, which goes
    // straight from the masks to the last byte.
    appendLevelStream (tail, support.levels);
    tail.push_back (support.lastByte);
    return vendor ({ 0x54 }, tail);
}

juce::MidiMessage PedalDeviceData::patchSupportReply (const Support& support)
{
    Bytes tail;
    appendMasks (tail, support);
    tail.push_back (support.lastByte);
    return vendor ({ 0x47 }, tail);
}

juce::MidiMessage PedalDeviceData::effectEntryReply (const EffectEntry& entry)
{
    Bytes tail;
    for (size_t i = 0; i < effectNameWidth; ++i)
        tail.push_back (i < entry.fileName.size() ? static_cast<uint8_t> (entry.fileName[i]) : 0);
    // Masked to 7 bits because these are arbitrary bytes, which would otherwise break the SysEx
    // framing.
    for (const auto byte : entry.deviceInfo)
        tail.push_back (byte & 0x7F);
    tail.push_back (entry.deviceInfoFlag);
    for (const auto& range : entry.ranges)
    {
        appendUINT16_L7 (tail, range.max);
        appendUINT16_L7 (tail, range.value2);
        appendUINT16_L7 (tail, range.value3);
        appendUINT32_L7 (tail, range.flags);
    }
    return vendor ({ 0x64, 0x06 }, tail);
}

juce::MidiMessage PedalDeviceData::effectEntriesEnd()
{
    return vendor ({ 0x64, 0x07 }, {});
}

juce::MidiMessage PedalDeviceData::displayReply (uint8_t unit, const std::vector<DisplayItem>& items)
{
    Bytes tail;
    for (const auto& item : items)
    {
        // An item may answer for another unit than the one asked for: unit -1 sends the requested
        // one, while 3 sends 3 whatever the request was.
        const auto sentUnit = item.unit >= 0 ? static_cast<uint8_t> (item.unit & 0x7F) : unit;
        tail.insert (tail.end(), { sentUnit, item.index, item.kind, 0 });
        // Four bytes of header and ten of text make the 14 bytes of an item. An empty item list
        // gives a reply with no data after the function bytes.
        for (size_t i = 0; i < displayTextWidth; ++i)
            tail.push_back (i < item.text.size() ? static_cast<uint8_t> (item.text[i] & 0x7F) : 0);
    }
    return vendor ({ 0x64, 0x01 }, tail);
}

juce::MidiMessage PedalDeviceData::emulatedModelReply (uint32_t model)
{
    Bytes tail;
    // Most significant byte first, with the low 7 bits of each: 0x01020304 goes out as 01 02 03
    // 04, and the default 255 as 00 00 00 7F.
    for (int shift = 24; shift >= 0; shift -= 8)
        tail.push_back (static_cast<uint8_t> ((model >> shift) & 0x7F));
    return vendor ({ 0x58, 0x01 }, tail);
}

juce::MidiMessage PedalDeviceData::subCheckReply (uint8_t answer)
{
    return vendor ({ 0x58, 0x06 }, { answer });
}

juce::MidiMessage PedalDeviceData::editPatchDump (uint8_t flag, const std::vector<uint8_t>& image)
{
    Bytes tail { flag, 0, 0 };
    // The tail is grown to its final packed size before its data pointer is taken, since resizing
    // can move the buffer.
    const auto packedAt = tail.size();
    tail.resize (packedAt + packedLength (image.size()));
    pack7Bit (tail.data() + packedAt, image.data(), image.size());
    // The checksum covers the image as it was before packing, so a receiver has to unpack first
    // and then compare.
    appendUINT32_L7 (tail, crc32Raw (image.data(), image.size()));
    return vendor ({ 0x64, 0x12 }, tail);
}

juce::MidiMessage PedalDeviceData::tunerNote (uint8_t value)
{
    // JUCE counts channels from 1, so this is the first MIDI channel. Values above 127 wrap
    // through the mask: 200 is sent as 72.
    return juce::MidiMessage::controllerEvent (1, 0x62, value & 0x7F);
}

juce::MidiMessage PedalDeviceData::tunerDeviation (uint8_t value)
{
    return juce::MidiMessage::controllerEvent (1, 0x63, value & 0x7F);
}

juce::MidiMessage PedalDeviceData::enterTuner()
{
    return vendor ({ 0x64, 0x0B }, {});
}

juce::MidiMessage PedalDeviceData::leaveTuner()
{
    return vendor ({ 0x64, 0x0C }, {});
}

void PedalDeviceData::attach (SimulatedPedal& pedal, const PedalFileSystem* fileSystem)
{
    using Replies = SimulatedPedal::Replies;
    {
        // Held only to store the two pointers; the handlers registered below take the mutex
        // themselves when they run.
        const std::scoped_lock lock (mutex);
        attachedPedal = &pedal;
        files = fileSystem;
    }

    // An exchange answered with one message built from the data, under the data's lock.
    const auto answer = [this, &pedal] (int request, std::function<juce::MidiMessage (const SysExMessage&)> reply)
    {
        // Captures a copy of the reply function, because the handler lives on in the pedal after
        // attach has returned.
        pedal.addExchange (request, [this, reply] (const SysExMessage& message)
        {
            const std::scoped_lock lock (mutex);
            return Replies { reply (message) };
        });
    };

    answer (SysExTemplate::FxProductInfoRequest, [this] (const SysExMessage&) { return productInfoReply (productInfo); });
    answer (SysExTemplate::FxGlobalDataRequest, [this] (const SysExMessage&) { return globalDataReply (globalData); });
    answer (SysExTemplate::SupportKfxRequest, [this] (const SysExMessage&) { return kfxSupportReply (kfxSupport); });
    answer (SysExTemplate::SupportPatchRequest, [this] (const SysExMessage&) { return patchSupportReply (patchSupport); });
    answer (SysExTemplate::EmulationModelRequest, [this] (const SysExMessage&) { return emulatedModelReply (emulatedModel); });
    answer (SysExTemplate::EmulationModelSubCheck, [this] (const SysExMessage&) { return subCheckReply (subCheckAnswer); });

    // "FX Param Info": a status for the start, then one entry per "next" until the end reply.
    answer (SysExTemplate::FxParamInfoRequest, [this] (const SysExMessage&)
    {
        // Each start request rewinds the listing, so a host can break off and begin again.
        nextEntry = 0;
        return PedalMessages::status (0);
    });
    answer (SysExTemplate::FxParamInfoNext, [this] (const SysExMessage&)
    {
        // The index stops at the end of the list, so further requests keep getting the end reply
        // until a new start. An empty list gives it at once.
        return nextEntry < effectEntries.size() ? effectEntryReply (effectEntries[nextEntry++]) : effectEntriesEnd();
    });

    answer (SysExTemplate::FxEditPatchDumpRequest, [this] (const SysExMessage&) { return editPatchDump (editPatchFlag, editPatchImage); });
    // The edit-patch dump's closing message, a status from the host, is not answered.
    pedal.addExchange (SysExTemplate::Status, [] (const SysExMessage&) { return Replies {}; });

    for (const bool active : { true, false })
        pedal.addExchange (active ? SysExTemplate::EnterTuner : SysExTemplate::LeaveTuner, [this, active] (const SysExMessage&)
        {
            // Copied under the lock, so that the member can be replaced while the copy runs. The
            // mode is stored first, so a handler that asks isTunerActive already sees the new one.
            std::function<void (bool)> handler;
            {
                const std::scoped_lock lock (mutex);
                tunerActive = active;
                handler = tunerModeHandler;
            }
            // Outside the lock: stopping the tuner's readings waits for one on its way, which takes it.
            if (handler != nullptr)
                handler (active);
            return Replies { active ? enterTuner() : leaveTuner() };
        });

    answer (SysExTemplate::FxDisplayParamRequest, [this] (const SysExMessage& request)
    {
        const auto& body = request.getBytes();
        // A request too short to hold the unit byte counts as one for unit 0.
        const uint8_t unit = body.size() > displayUnitAt ? body[displayUnitAt] : 0;
        return displayReply (unit, displayItemsOf (unit));
    });
}

std::vector<PedalDeviceData::DisplayItem> PedalDeviceData::displayItemsOf (uint8_t unit) const
{
    // A scripted list wins even when it is empty, in which case the unit answers with no items.
    if (const auto found = displayItems.find (unit); found != displayItems.end())
        return found->second;
    // Units from 9 up have no looper state of their own and count as having no data.
    const auto looper = unit < looperStates.size() ? looperStates[unit] : PedalLooper::State::noData;
    // The lookup runs inside the lock the caller holds, which is why it reads the files and
    // entries directly.
    const PedalDisplayItems shown ([this] (uint32_t effectId) { return describeModule (files, effectEntries, effectId); });
    return shown.ofUnit (editPatchImage, unit, looper);
}

void PedalDeviceData::setProductInfo (const ProductInfo& info)
{
    const std::scoped_lock lock (mutex);
    productInfo = info;
}

void PedalDeviceData::setGlobalData (const GlobalData& data)
{
    const std::scoped_lock lock (mutex);
    globalData = data;
}

void PedalDeviceData::setKfxSupport (const Support& support)
{
    const std::scoped_lock lock (mutex);
    kfxSupport = support;
}

void PedalDeviceData::setPatchSupport (const Support& support)
{
    const std::scoped_lock lock (mutex);
    patchSupport = support;
}

uint8_t PedalDeviceData::getPatchUnitCount() const
{
    const std::scoped_lock lock (mutex);
    return patchSupport.lastByte;
}

void PedalDeviceData::setEffectEntries (std::vector<EffectEntry> entries)
{
    const std::scoped_lock lock (mutex);
    effectEntries = std::move (entries);
    // The old position may lie past the end of the new list, so a listing under way starts over
    // with the first new entry.
    nextEntry = 0;
}

void PedalDeviceData::setDisplayItems (uint8_t unit, std::vector<DisplayItem> items)
{
    const std::scoped_lock lock (mutex);
    // Nothing removes a scripted list again; a later call for the unit only replaces it.
    displayItems[unit] = std::move (items);
}

void PedalDeviceData::setLooperStates (const LooperStates& states)
{
    const std::scoped_lock lock (mutex);
    looperStates = states;
}

void PedalDeviceData::setEmulatedModel (uint32_t model)
{
    const std::scoped_lock lock (mutex);
    emulatedModel = model;
}

void PedalDeviceData::setEditPatch (uint8_t flag, std::vector<uint8_t> image)
{
    const std::scoped_lock lock (mutex);
    // Flag and image change under one lock, so a dump never pairs the new flag with the old image.
    editPatchFlag = flag;
    editPatchImage = std::move (image);
}

void PedalDeviceData::setSubCheckAnswer (uint8_t answer)
{
    const std::scoped_lock lock (mutex);
    subCheckAnswer = answer;
}

PedalDeviceData::ProductInfo PedalDeviceData::getProductInfo() const
{
    const std::scoped_lock lock (mutex);
    return productInfo;
}

PedalDeviceData::GlobalData PedalDeviceData::getGlobalData() const
{
    const std::scoped_lock lock (mutex);
    return globalData;
}

bool PedalDeviceData::setGlobalValue (uint8_t param, uint32_t value)
{
    constexpr uint8_t tempoParam = 2, firstValueParam = 10;
    const std::scoped_lock lock (mutex);
    if (param == tempoParam)
    {
        globalData.tempo = static_cast<uint16_t> (value);
        return true;
    }
    // The lower bound is tested first, so the difference can't be negative. With ten values, 10
    // maps to index 0 and 19 to index 9, while 20 is refused and changes nothing.
    if (param < firstValueParam || param - firstValueParam >= int (globalData.values.size()))
        return false;
    globalData.values[size_t (param - firstValueParam)] = static_cast<uint8_t> (value);
    return true;
}

void PedalDeviceData::pushTunerData (uint8_t note, uint8_t deviation)
{
    SimulatedPedal* pedal = nullptr;
    {
        const std::scoped_lock lock (mutex);
        // Only the pointer is read under the lock; sending happens after its release. The pointer
        // is never cleared, so the pedal must outlive the last push.
        pedal = attachedPedal;
    }
    if (pedal == nullptr)
        return;
    // Sent whether or not the tuner is active, note first and then deviation; a caller that wants
    // readings only in tuner mode has to check that itself.
    pedal->send (tunerNote (note));
    pedal->send (tunerDeviation (deviation));
}

bool PedalDeviceData::isTunerActive() const
{
    const std::scoped_lock lock (mutex);
    return tunerActive;
}

void PedalDeviceData::setTunerModeHandler (std::function<void (bool active)> handler)
{
    const std::scoped_lock lock (mutex);
    // An empty function turns the notification off. A request that has already copied the old
    // handler may still call it after this returns.
    tunerModeHandler = std::move (handler);
}
