#include "sim/PedalPatchData.h"

#include "link/Crc32.h"
#include "link/L7Numbers.h"
#include "link/MessageTemplates.h"
#include "link/SevenBitPacking.h"
#include "sim/PedalDeviceData.h"
#include "sim/PedalImageEdits.h"
#include "sim/PedalMessages.h"
#include "sim/SimulatedPedal.h"

#include <algorithm>

namespace
{
    using Bytes = PedalPatchData::Bytes;
    using Replies = SimulatedPedal::Replies;

    // Status codes the pedal answers with.
    constexpr uint8_t statusOk = 0;
    constexpr uint8_t noSuchPatchCode = 1;
    constexpr uint8_t badSizeCode = 7;
    constexpr uint8_t badChecksumCode = 8;
    constexpr uint8_t badPatchNumberCode = 16;

    // Where the fields of the host's messages begin (positions in the body).
    constexpr size_t commandEnd = 4;    // 52 00 6E <function>: "Patch Load", patch data, "Patch Select"
    constexpr size_t valueFieldsAt = 5; // 52 00 6E 64 <function>: "Patch Save", value reports
    constexpr size_t checksumWidth = uint32L7Width;

    // Value reports that change the effect chain; the pedal answers them with the edit buffer.
    constexpr uint8_t slotCount = 9;
    constexpr uint8_t nameUnit = 9;
    constexpr uint8_t patchWideUnit = 10;
    constexpr uint8_t effectTypeParam = 1;
    constexpr uint8_t firstSlotParam = 2;
    constexpr uint8_t firstChainEdit = 7, lastChainEdit = 9; // add, delete, move
    constexpr uint8_t addEffectParam = 7, deleteEffectParam = 8;
    // Other patch-wide values: the level, the display window and the foot switches of its places.
    constexpr uint8_t levelParam = 0, windowParam = 1, firstSwitchParam = 3;
    constexpr uint32_t windowPlaces = 4;
    constexpr uint32_t switchUp = 0, secondPress = 2;
    // The flag of the edit buffer's dump: 1 while it holds a patch as stored, 0 once edited.
    constexpr uint8_t asStoredFlag = 1, editedFlag = 0;
    constexpr size_t looperMaskValue = 5, levelValue = 7, windowValue = 8;

    // A request body read from pos on; reads past the end give 0.
    struct Reader
    {
        const Bytes& body;
        size_t pos;

        uint32_t u16()
        {
            // A failed read moves pos to the end, so the fields after a cut number read as 0 too.
            // The members of place() are read in order, because a braced list is evaluated from
            // left to right.
            uint16_t value = 0;
            if (! readUINT16_L7 (body.data(), body.size(), pos, value))
                pos = body.size();
            return value;
        }

        // Bank, group and position.
        std::array<uint32_t, 3> place() { return { u16(), u16(), u16() }; }
    };

    // The packed image from `from` up to the checksum at the end, and whether its CRC-32 is right.
    bool unpackImage (const Bytes& body, size_t from, Bytes& image)
    {
        // Without this test the subtraction below would wrap around on a short body.
        if (body.size() < from + checksumWidth)
            return false;
        const size_t packed = body.size() - from - checksumWidth;
        // Makes room for the largest result, then cuts the image to the length that unpacking
        // returns.
        image.assign (unpackedLength (packed), 0);
        image.resize (unpack7Bit (image.data(), body.data() + from, packed));
        const uint32_t crc = decodeUINT32_L7 (body.data() + body.size() - checksumWidth);
        // The checksum covers the unpacked bytes. The image is filled in even when it does not
        // match, so callers must look at the result first.
        return crc32Raw (image.data(), image.size()) == crc;
    }

    juce::MidiMessage echoOf (const SysExMessage& request)
    {
        // The bytes of a SysEx request are its body without the frame, which is added again here.
        // Other messages are complete and go back as they are.
        const auto& bytes = request.getBytes();
        return request.isSysExMessage() ? PedalMessages::sysEx (bytes)
                                        : juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size()));
    }
}

juce::MidiMessage PedalPatchData::patchInfoReply (const Layout& layout, uint16_t patchCount)
{
    // The order of the fields is fixed: four numbers, then the numbering mode, then base and
    // format for position, group and bank. Single bytes are cut to seven bits to be valid in
    // SysEx.
    Bytes body { 0x52, 0x00, 0x6E, 0x43 };
    appendUINT16_L7 (body, patchCount);
    appendUINT16_L7 (body, layout.transferChunkSize);
    appendUINT16_L7 (body, layout.patchesPerBank);
    appendUINT16_L7 (body, layout.patchesPerGroup);
    body.push_back (layout.numberingMode & 0x7F);
    body.push_back (layout.positionBase & 0x7F);
    for (const auto byte : layout.positionFormat)
        body.push_back (byte & 0x7F);
    body.push_back (layout.groupBase & 0x7F);
    for (const auto byte : layout.groupFormat)
        body.push_back (byte & 0x7F);
    body.push_back (layout.bankBase & 0x7F);
    for (const auto byte : layout.bankFormat)
        body.push_back (byte & 0x7F);
    return PedalMessages::sysEx (body);
}

juce::MidiMessage PedalPatchData::patchDataMessage (uint32_t bank, uint32_t group, uint32_t position, uint16_t chunkSize,
                                                    const Bytes& image)
{
    Bytes body { 0x52, 0x00, 0x6E, 0x45 };
    appendUINT16_L7 (body, bank);
    appendUINT16_L7 (body, group);
    appendUINT16_L7 (body, position);
    appendUINT16_L7 (body, chunkSize);

    // A short image is filled up with zeros to the announced size, while a longer one is not cut.
    // The checksum is taken after filling, since the receiver computes it over everything it
    // unpacks.
    Bytes padded (image);
    if (padded.size() < chunkSize)
        padded.resize (chunkSize, 0);
    const auto packedAt = body.size();
    body.resize (packedAt + packedLength (padded.size()));
    pack7Bit (body.data() + packedAt, padded.data(), padded.size());
    appendUINT32_L7 (body, crc32Raw (padded.data(), padded.size()));
    return PedalMessages::sysEx (body);
}

std::vector<juce::MidiMessage> PedalPatchData::selectionMessages (uint32_t index, uint16_t patchesPerGroup)
{
    // A group size of 0 is treated as 1 to avoid a division by zero.
    const uint32_t perGroup = patchesPerGroup != 0 ? patchesPerGroup : 1;
    // Index 1505 with ten patches per group is group 150, program 5. The group is split into 7-bit
    // halves, so the messages carry 1, 22 and 5.
    const uint32_t group = index / perGroup;
    return { juce::MidiMessage::controllerEvent (1, 0x00, int ((group >> 7) & 0x7F)),
             juce::MidiMessage::controllerEvent (1, 0x20, int (group & 0x7F)),
             juce::MidiMessage::programChange (1, int ((index % perGroup) & 0x7F)) };
}

juce::MidiMessage PedalPatchData::valueReport (uint8_t first, uint8_t unit, uint8_t param, uint32_t value)
{
    Bytes body { 0x52, 0x00, 0x6E, 0x64, 0x03, static_cast<uint8_t> (first & 0x7F), static_cast<uint8_t> (unit & 0x7F),
                 static_cast<uint8_t> (param & 0x7F) };
    appendUINT32_L7 (body, value);
    return PedalMessages::sysEx (body);
}

std::array<uint32_t, 3> PedalPatchData::placeOf (uint32_t index) const
{
    // With 50 patches per bank and ten per group, index 73 is bank 1 with 23 left over, so group 2
    // and position 3. Zero sizes count as 1.
    const uint32_t perBank = layout.patchesPerBank != 0 ? layout.patchesPerBank : 1;
    const uint32_t perGroup = layout.patchesPerGroup != 0 ? layout.patchesPerGroup : 1;
    return { index / perBank, (index % perBank) / perGroup, (index % perBank) % perGroup };
}

uint64_t PedalPatchData::indexOf (const std::array<uint32_t, 3>& place) const
{
    // The inverse of placeOf: 1 * 50 + 2 * 10 + 3 = 73. The 64-bit result cannot wrap back into
    // the list, and callers compare it with the number of patches. A position beyond its group is
    // not refused but runs on into the next one.
    return uint64_t (place[0]) * layout.patchesPerBank + uint64_t (place[1]) * layout.patchesPerGroup + place[2];
}

juce::MidiMessage PedalPatchData::dataOf (uint32_t index, const Bytes& image) const
{
    const auto place = placeOf (index);
    return patchDataMessage (place[0], place[1], place[2], layout.transferChunkSize, image);
}

void PedalPatchData::send (const std::vector<juce::MidiMessage>& messages)
{
    // Only the pointer is read under the lock. The handlers take the same mutex, so it must not be
    // held while the pedal sends. Before attach there is no target and the messages are dropped.
    SimulatedPedal* target = nullptr;
    {
        const std::scoped_lock lock (mutex);
        target = pedal;
    }
    if (target != nullptr)
        for (const auto& message : messages)
            target->send (message);
}

void PedalPatchData::mirrorEditBuffer()
{
    if (deviceData == nullptr)
        return;
    deviceData->setEditPatch (editBufferAsStored ? asStoredFlag : editedFlag, editBuffer);
    deviceData->setLooperStates (looperStates);
}

void PedalPatchData::loadEditBuffer (Bytes image)
{
    editBuffer = std::move (image);
    editBufferAsStored = true;
    looperStates.fill (PedalLooper::State::noData);
    mirrorEditBuffer();
}

void PedalPatchData::attach (SimulatedPedal& target, PedalDeviceData* device)
{
    {
        const std::scoped_lock lock (mutex);
        pedal = &target;
        deviceData = device;
    }

    target.addExchange (SysExTemplate::PatchInfoRequest, [this] (const SysExMessage&)
    {
        const std::scoped_lock lock (mutex);
        return Replies { patchInfoReply (layout, layout.reportedCount.value_or (static_cast<uint16_t> (patches.size()))) };
    });

    target.addExchange (SysExTemplate::PatchLoadRequest, [this] (const SysExMessage& request)
    {
        const auto place = Reader { request.getBytes(), commandEnd }.place();
        const std::scoped_lock lock (mutex);
        const auto index = indexOf (place);
        if (index >= patches.size())
            return Replies { PedalMessages::status (noSuchPatchCode) };
        ++loads;
        return Replies { patchDataMessage (place[0], place[1], place[2], layout.transferChunkSize, patches[size_t (index)]) };
    });

    target.addExchange (SysExTemplate::PatchGetSelected, [this] (const SysExMessage&)
    {
        const std::scoped_lock lock (mutex);
        return selectionMessages (selected, layout.patchesPerGroup);
    });

    // A selection from the host: each message echoed; the program change selects.
    target.addExchange (SysExTemplate::BankSelectMsb, [this] (const SysExMessage& request)
    {
        const std::scoped_lock lock (mutex);
        bankMsb = request.getByte (2);
        return Replies { echoOf (request) };
    });
    target.addExchange (SysExTemplate::BankSelectLsb, [this] (const SysExMessage& request)
    {
        const std::scoped_lock lock (mutex);
        bankLsb = request.getByte (2);
        return Replies { echoOf (request) };
    });
    target.addExchange (SysExTemplate::ProgramChange, [this] (const SysExMessage& request)
    {
        const std::scoped_lock lock (mutex);
        selected = (uint32_t { bankMsb } * 128 + bankLsb) * layout.patchesPerGroup + request.getByte (1);
        // A patch imported into the edit buffer for this place is edited as imported.
        const bool keepImport = importedPlace == selected;
        importedPlace.reset();
        if (! keepImport)
            editSelectedPatch();
        return Replies { echoOf (request) };
    });

    target.addExchange (SysExTemplate::ParamChange, [this] (const SysExMessage& request)
    {
        const std::scoped_lock lock (mutex);
        auto replies = applyValue (request);
        if (editBufferChanged)
            mirrorEditBuffer();
        editBufferChanged = false;
        return replies;
    });

    // The user interface switched off and on again frames patch data meant for the edit buffer.
    for (const int request : { int (SysExTemplate::DisableUi), int (SysExTemplate::EnableUi) })
        target.addExchange (request, [this, &target, request] (const SysExMessage&)
        {
            const std::scoped_lock lock (mutex);
            editBufferMode = request == SysExTemplate::DisableUi;
            return Replies { PedalMessages::status (target.getStatusCode (request)) };
        });

    target.addExchange (SysExTemplate::PatchData, [this] (const SysExMessage& request)
    {
        const auto& body = request.getBytes();
        Reader in { body, commandEnd };
        const auto place = in.place();
        const auto size = in.u16();

        Bytes image;
        const bool intact = unpackImage (body, in.pos, image);
        uint8_t code = statusOk;
        {
            const std::scoped_lock lock (mutex);
            const size_t count = dataMessages++;
            const auto index = indexOf (place);
            if (const auto refusal = refusals.find (count); refusal != refusals.end())
                code = refusal->second;
            else if (! intact)
                code = badChecksumCode;
            else if (image.size() != size)
                code = badSizeCode;
            else if (! editBufferMode && index >= patches.size())
                code = badPatchNumberCode;

            if (code == statusOk)
            {
                if (editBufferMode)
                {
                    loadEditBuffer (std::move (image));
                    ++editBufferWrites;
                    importedPlace = index < patches.size() ? std::optional<uint64_t> (index) : std::nullopt;
                }
                else
                {
                    patches[size_t (index)] = image;
                    written.push_back (uint32_t (index));
                }
            }
        }
        return Replies { PedalMessages::status (code) };
    });

    target.addExchange (SysExTemplate::PatchSelect, [this] (const SysExMessage& request)
    {
        Bytes image;
        if (! unpackImage (request.getBytes(), commandEnd, image))
            return Replies { PedalMessages::status (badChecksumCode) };
        const std::scoped_lock lock (mutex);
        loadEditBuffer (std::move (image));
        return Replies { PedalMessages::status (statusOk) };
    });

    // The edit buffer stored into a place, which becomes the selected patch.
    target.addExchange (SysExTemplate::PatchSave, [this] (const SysExMessage& request)
    {
        const auto place = Reader { request.getBytes(), valueFieldsAt }.place();
        const std::scoped_lock lock (mutex);
        const auto index = indexOf (place);
        if (index >= patches.size())
            return Replies { PedalMessages::status (badPatchNumberCode) };
        patches[size_t (index)] = editBuffer;
        selected = uint32_t (index);
        editBufferAsStored = true;
        mirrorEditBuffer();
        Replies replies { dataOf (selected, editBuffer) };
        for (auto& message : selectionMessages (selected, layout.patchesPerGroup))
            replies.push_back (std::move (message));
        return replies;
    });
}

uint32_t PedalPatchData::unitLimit() const
{
    // The units its patch-support block reports (a pedal that reports none keeps all nine).
    const uint32_t reported = deviceData != nullptr ? deviceData->getPatchUnitCount() : 0;
    return reported != 0 ? std::min<uint32_t> (reported, slotCount) : slotCount;
}

SimulatedPedal::Replies PedalPatchData::applyValue (const SysExMessage& request)
{
    namespace Edit = PedalImageEdits;
    const auto& body = request.getBytes();
    if (body.size() < valueFieldsAt + 3 + uint32L7Width)
        return { echoOf (request) };
    const uint8_t unit = body[valueFieldsAt + 1];
    const uint8_t param = body[valueFieldsAt + 2];
    const uint32_t value = decodeUINT32_L7 (body.data() + valueFieldsAt + 3);

    const auto edited = [this] (bool done)
    {
        editBufferChanged = editBufferChanged || done;
        editBufferAsStored = editBufferAsStored && ! done;
        return done;
    };
    // A chain edited stops the loopers: their slots may hold other effects now.
    const auto chainEdited = [this, &edited] (bool done)
    {
        if (edited (done))
            looperStates.fill (PedalLooper::State::noData);
    };

    // A chain edit is answered with the edit buffer as it now is.
    if (unit == patchWideUnit && param >= firstChainEdit && param <= lastChainEdit)
    {
        bool done = false;
        switch (param)
        {
            case addEffectParam:    done = Edit::entryCount (editBuffer) < unitLimit() && Edit::addEntry (editBuffer, value); break;
            case deleteEffectParam: done = Edit::deleteEntry (editBuffer, value); break;
            default:                done = Edit::moveEntry (editBuffer, value & 0x7F, (value >> 7) & 0x7F); break;
        }
        ++chainEdits;
        chainEdited (done);
        return { PedalDeviceData::editPatchDump (0, editBuffer) };
    }
    if (unit < slotCount && param == effectTypeParam)
    {
        ++chainEdits;
        chainEdited (Edit::retype (editBuffer, unit, value));
        return { PedalDeviceData::editPatchDump (0, editBuffer) };
    }

    // A foot switch of the window's four places: the slot it shows is switched (a looper's slot
    // drives its looper), and reported.
    if (unit == patchWideUnit && param >= firstSwitchParam && param < firstSwitchParam + windowPlaces)
    {
        const auto start = Edit::value (editBuffer, windowValue).value_or (0);
        const auto slot = start + uint32_t (param - firstSwitchParam);
        const auto wasOn = Edit::slotOn (editBuffer, slot);
        if (slot >= slotCount || ! wasOn.has_value() || value == switchUp)
            return {};
        bool on = ! *wasOn;
        if (((Edit::value (editBuffer, looperMaskValue).value_or (0) >> slot) & 1u) != 0)
        {
            // The looper's state is no edit of the patch: its switch stays as stored.
            looperStates[slot] = PedalLooper::press (looperStates[slot], value == secondPress);
            on = *wasOn;
            editBufferChanged = true;
        }
        else
        {
            edited (Edit::setSlotOn (editBuffer, slot, on));
        }
        return { valueReport (0, uint8_t (slot), 0, on ? 1 : 0) };
    }

    if (unit < slotCount && param == 0)
        edited (Edit::setSlotOn (editBuffer, unit, value != 0));
    else if (unit < slotCount)
        edited (Edit::setSlotParam (editBuffer, unit, size_t (param - firstSlotParam), value));
    else if (unit == nameUnit)
        edited (Edit::setNameCharacter (editBuffer, param, uint8_t (value)));
    else if (unit == patchWideUnit && param == levelParam)
        edited (Edit::setValue (editBuffer, levelValue, value));
    else if (unit == patchWideUnit && param == windowParam)
    {
        for (uint32_t i = 0; i < windowPlaces; ++i)
            edited (Edit::setValue (editBuffer, windowValue + i, value + i));
    }
    else if (unit == patchWideUnit && deviceData != nullptr)
        deviceData->setGlobalValue (param, value);
    return { echoOf (request) };
}

bool PedalPatchData::isSlotOn (uint32_t slot) const
{
    const std::scoped_lock lock (mutex);
    return PedalImageEdits::slotOn (editBuffer, slot).value_or (false);
}

void PedalPatchData::setSlotOn (uint32_t slot, bool on)
{
    const std::scoped_lock lock (mutex);
    if (PedalImageEdits::setSlotOn (editBuffer, slot, on))
        mirrorEditBuffer();
}

size_t PedalPatchData::getChainEditCount() const
{
    const std::scoped_lock lock (mutex);
    return chainEdits;
}

void PedalPatchData::setLayout (const Layout& newLayout)
{
    const std::scoped_lock lock (mutex);
    layout = newLayout;
}

PedalPatchData::Layout PedalPatchData::getLayout() const
{
    const std::scoped_lock lock (mutex);
    return layout;
}

void PedalPatchData::setPatches (std::vector<Bytes> images)
{
    const std::scoped_lock lock (mutex);
    patches = std::move (images);
    editSelectedPatch();
}

void PedalPatchData::setPatch (uint32_t index, Bytes image)
{
    const std::scoped_lock lock (mutex);
    // Grows the list as needed and leaves empty images in between: index 5 in a list of two makes
    // 2 to 4 empty. The edit buffer is not reloaded, even for the selected patch.
    if (patches.size() <= index)
        patches.resize (size_t (index) + 1);
    patches[index] = std::move (image);
}

std::optional<Bytes> PedalPatchData::getPatch (uint32_t index) const
{
    const std::scoped_lock lock (mutex);
    if (index >= patches.size())
        return std::nullopt;
    return patches[index];
}

size_t PedalPatchData::getPatchCount() const
{
    const std::scoped_lock lock (mutex);
    return patches.size();
}

void PedalPatchData::setSelected (uint32_t index)
{
    const std::scoped_lock lock (mutex);
    selected = index;
    editSelectedPatch();
}

void PedalPatchData::editSelectedPatch()
{
    if (selected < patches.size())
        loadEditBuffer (patches[selected]);
}

uint32_t PedalPatchData::getSelected() const
{
    const std::scoped_lock lock (mutex);
    return selected;
}

void PedalPatchData::setEditBuffer (Bytes image)
{
    const std::scoped_lock lock (mutex);
    loadEditBuffer (std::move (image));
}

PedalPatchData::Bytes PedalPatchData::getEditBuffer() const
{
    const std::scoped_lock lock (mutex);
    return editBuffer;
}

size_t PedalPatchData::getLoadCount() const
{
    const std::scoped_lock lock (mutex);
    return loads;
}

std::vector<uint32_t> PedalPatchData::getWrittenIndexes() const
{
    const std::scoped_lock lock (mutex);
    return written;
}

size_t PedalPatchData::getEditBufferWriteCount() const
{
    const std::scoped_lock lock (mutex);
    return editBufferWrites;
}

void PedalPatchData::refusePatchData (uint8_t code, size_t skip)
{
    const std::scoped_lock lock (mutex);
    // After three messages, a skip of 1 files the code under 4: message 3 is handled as usual and
    // message 4 is refused. The numbers only rise, so each refusal applies once.
    refusals[dataMessages + skip] = code;
}

void PedalPatchData::pushPatchDump (uint32_t index)
{
    juce::MidiMessage message;
    {
        const std::scoped_lock lock (mutex);
        // Nothing is sent for a patch that does not exist.
        if (index >= patches.size())
            return;
        message = dataOf (index, patches[index]);
    }
    send ({ message });
}

void PedalPatchData::pushSelection (uint32_t index)
{
    std::vector<juce::MidiMessage> messages;
    {
        const std::scoped_lock lock (mutex);
        selected = index;
        editSelectedPatch();
        messages = selectionMessages (index, layout.patchesPerGroup);
    }
    send (messages);
}

void PedalPatchData::pushValue (uint8_t first, uint8_t unit, uint8_t param, uint32_t value)
{
    // Only reports the value; neither the edit buffer nor the slot states change.
    send ({ valueReport (first, unit, param, value) });
}

void PedalPatchData::pushEditBufferChange (uint8_t flag)
{
    juce::MidiMessage message;
    {
        const std::scoped_lock lock (mutex);
        // The dump is built under the lock from the buffer as it stands, and sent afterwards
        // because send takes the mutex too.
        message = PedalDeviceData::editPatchDump (flag, editBuffer);
    }
    send ({ message });
}
