/*
 * Lets the simulated pedal take on another model's identity and patch layout. encode writes the
 * model file and parse reads it back. Of the exchanges that attach registers, the send request
 * does the work: it calls switchModel, which passes the file's contents on to the patch data and
 * the device data, and then reports the status in a separate, delayed message. The completion
 * settings and the last switch are guarded by the mutex, while the counters are atomics.
 */
#include "sim/PedalEmulation.h"

#include <algorithm>

#include "link/MessageTemplates.h"
#include "sim/PedalDeviceData.h"
#include "sim/PedalFileSystem.h"
#include "sim/PedalMessages.h"
#include "sim/PedalPatchData.h"
#include "sim/SimulatedPedal.h"

namespace
{
    constexpr uint8_t magic[] { 'K', 'S', 'P', 'M' };
    // The magic and the model id take 4 bytes each, so the layout numbers begin at byte 64.
    constexpr size_t layoutAt = 8 + sim::EmulationIdentity::nameBytes;

    void putU16 (std::vector<uint8_t>& bytes, uint16_t value)
    {
        bytes.push_back (uint8_t (value & 0xFF));
        bytes.push_back (uint8_t (value >> 8));
    }

    uint16_t getU16 (const std::vector<uint8_t>& bytes, size_t at)
    {
        return uint16_t (bytes[at] | (bytes[at + 1] << 8));
    }
}

namespace sim
{
    std::vector<uint8_t> EmulationIdentity::encode() const
    {
        std::vector<uint8_t> bytes (std::begin (magic), std::end (magic));
        for (int i = 0; i < 4; ++i)
            bytes.push_back (uint8_t (modelId >> (8 * i)));
        for (size_t i = 0; i < nameBytes; ++i)
            bytes.push_back (i < name.size() ? uint8_t (name[i]) : 0);
        for (const auto value : { patchCount, patchesPerBank, patchesPerGroup, transferChunkSize })
            putU16 (bytes, value);
        // The layout ends at byte 72. The other 440 bytes get a pattern that depends on the model
        // id; parse does not look at them.
        for (uint32_t i = 0; bytes.size() < size; ++i)
            bytes.push_back (uint8_t ((i * 29 + modelId) & 0xFF));
        return bytes;
    }

    std::optional<EmulationIdentity> EmulationIdentity::parse (const std::vector<uint8_t>& bytes)
    {
        // The size is tested first, so that the fixed positions read below exist.
        if (bytes.size() != size || ! std::equal (std::begin (magic), std::end (magic), bytes.begin()))
            return std::nullopt;
        EmulationIdentity identity;
        for (int i = 0; i < 4; ++i)
            identity.modelId |= uint32_t (bytes[size_t (4 + i)]) << (8 * i);
        // A name of the full 56 bytes has no closing zero, so the width must end the loop too.
        for (size_t i = 0; i < nameBytes && bytes[8 + i] != 0; ++i)
            identity.name.push_back (char (bytes[8 + i]));
        identity.patchCount = getU16 (bytes, layoutAt);
        identity.patchesPerBank = getU16 (bytes, layoutAt + 2);
        identity.patchesPerGroup = getU16 (bytes, layoutAt + 4);
        identity.transferChunkSize = getU16 (bytes, layoutAt + 6);
        // A patch count of zero is accepted, unlike the other three.
        if (identity.patchesPerBank == 0 || identity.patchesPerGroup == 0 || identity.transferChunkSize == 0)
            return std::nullopt;
        return identity;
    }
}

void PedalEmulation::attach (SimulatedPedal& pedal_, PedalFileSystem& files_, PedalDeviceData& data_, PedalPatchData& patches_)
{
    {
        const std::scoped_lock lock (mutex);
        pedal = &pedal_;
        files = &files_;
        data = &data_;
        patches = &patches_;
    }

    pedal_.addExchange (SysExTemplate::EmulationModelSubReady, [this] (const SysExMessage&)
    {
        ++subReadyCount;
        return SimulatedPedal::Replies { PedalMessages::status (0) };
    });
    pedal_.addExchange (SysExTemplate::EmulationModelSend, [this] (const SysExMessage&)
    {
        ++sendCount;
        int delay = 0;
        uint8_t status = 0;
        {
            // The settings are copied out so that the mutex is free again before switchModel,
            // which locks it itself.
            const std::scoped_lock lock (mutex);
            delay = completionDelayMs;
            status = completionStatus;
        }
        status = switchModel (status);
        // A negative delay holds back only the report; the switch has been made by then.
        if (delay >= 0)
            pedal->send (PedalMessages::status (status), delay);
        return SimulatedPedal::Replies {};
    });
    pedal_.addExchange (SysExTemplate::ResetMachine, [this] (const SysExMessage&)
    {
        ++resetCount;
        return SimulatedPedal::Replies {};
    });
}

uint8_t PedalEmulation::switchModel (uint8_t status)
{
    // A refusal that was set wins before the file is read, so nothing changes.
    if (status != 0)
        return status;
    const auto file = files->getFile (modelFileName);
    const auto identity = file.has_value() ? sim::EmulationIdentity::parse (*file) : std::nullopt;
    if (! identity.has_value())
        return statusBadModelData;

    // Starting from the current layout keeps the fields that the file does not name.
    auto layout = patches->getLayout();
    layout.patchesPerBank = identity->patchesPerBank;
    layout.patchesPerGroup = identity->patchesPerGroup;
    layout.transferChunkSize = identity->transferChunkSize;
    layout.reportedCount.reset();
    patches->setLayout (layout);
    patches->setPatches (std::vector<PedalPatchData::Bytes> (identity->patchCount, PedalPatchData::Bytes (identity->transferChunkSize, 0)));
    data->setEmulatedModel (identity->modelId);
    data->setSubCheckAnswer (0);

    const std::scoped_lock lock (mutex);
    // Reached only after a successful parse, so a refused switch leaves the former value.
    lastSwitch = identity;
    return 0;
}

void PedalEmulation::setCompletion (int delayMs, uint8_t status)
{
    const std::scoped_lock lock (mutex);
    completionDelayMs = delayMs;
    completionStatus = status;
}

std::optional<sim::EmulationIdentity> PedalEmulation::getLastSwitch() const
{
    const std::scoped_lock lock (mutex);
    return lastSwitch;
}
