#include "sim/PedalPatchData.h"

#include "link/Crc32.h"
#include "link/L7Numbers.h"
#include "link/MessageTemplates.h"
#include "link/SevenBitPacking.h"
#include "sim/PedalMessages.h"
#include "sim/SimulatedPedal.h"

namespace
{
    using Bytes = std::vector<uint8_t>;

    // The patch load request's six 7-bit bytes: bank, group and position, low byte first.
    constexpr size_t loadArgumentsAt = 4;

    uint32_t fourteenBits (const Bytes& body, size_t at)
    {
        return at + 1 < body.size() ? uint32_t (body[at] & 0x7F) | uint32_t (body[at + 1] & 0x7F) << 7 : 0;
    }
}

juce::MidiMessage PedalPatchData::patchInfoReply (const Layout& layout, uint16_t patchCount)
{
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
                                                    const std::vector<uint8_t>& image)
{
    Bytes body { 0x52, 0x00, 0x6E, 0x45 };
    appendUINT16_L7 (body, bank);
    appendUINT16_L7 (body, group);
    appendUINT16_L7 (body, position);
    appendUINT16_L7 (body, chunkSize);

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
    const uint32_t perGroup = patchesPerGroup != 0 ? patchesPerGroup : 1;
    const uint32_t group = index / perGroup;
    return { juce::MidiMessage::controllerEvent (1, 0x00, int ((group >> 7) & 0x7F)),
             juce::MidiMessage::controllerEvent (1, 0x20, int (group & 0x7F)),
             juce::MidiMessage::programChange (1, int ((index % perGroup) & 0x7F)) };
}

void PedalPatchData::attach (SimulatedPedal& pedal)
{
    using Replies = SimulatedPedal::Replies;

    pedal.addExchange (SysExTemplate::PatchInfoRequest, [this] (const SysExMessage&)
    {
        const std::scoped_lock lock (mutex);
        return Replies { patchInfoReply (layout, layout.reportedCount.value_or (static_cast<uint16_t> (patches.size()))) };
    });

    pedal.addExchange (SysExTemplate::PatchLoadRequest, [this] (const SysExMessage& request)
    {
        const auto& body = request.getBytes();
        const auto bank = fourteenBits (body, loadArgumentsAt);
        const auto group = fourteenBits (body, loadArgumentsAt + 2);
        const auto position = fourteenBits (body, loadArgumentsAt + 4);

        const std::scoped_lock lock (mutex);
        const uint64_t index = uint64_t (bank) * layout.patchesPerBank + uint64_t (group) * layout.patchesPerGroup + position;
        if (index >= patches.size())
            return Replies { PedalMessages::status (1) }; // no such patch
        ++loads;
        return Replies { patchDataMessage (bank, group, position, layout.transferChunkSize, patches[size_t (index)]) };
    });

    pedal.addExchange (SysExTemplate::PatchGetSelected, [this] (const SysExMessage&)
    {
        const std::scoped_lock lock (mutex);
        return selectionMessages (selected, layout.patchesPerGroup);
    });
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

void PedalPatchData::setPatches (std::vector<std::vector<uint8_t>> images)
{
    const std::scoped_lock lock (mutex);
    patches = std::move (images);
}

void PedalPatchData::setPatch (uint32_t index, std::vector<uint8_t> image)
{
    const std::scoped_lock lock (mutex);
    if (patches.size() <= index)
        patches.resize (size_t (index) + 1);
    patches[index] = std::move (image);
}

std::optional<std::vector<uint8_t>> PedalPatchData::getPatch (uint32_t index) const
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
}

size_t PedalPatchData::getLoadCount() const
{
    const std::scoped_lock lock (mutex);
    return loads;
}
