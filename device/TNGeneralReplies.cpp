/*
 * Decodes the pedal's general replies and turns them into device state, listener calls or a
 * wake-up for a waiting job. commandReceived passes a reply through ReplyReading to
 * handleGeneralReply, which picks the decoding by the command's key. The emulation change relies
 * on this: it waits on jobEvent, which is signalled here, and takes the current model from
 * emulatedModel, which is set here. A request from the pedal to change the model is parked in
 * pendingPedalEmulation until the device is connected.
 */
#include "device/TN.h"

#include "device/ReplyReading.h"
#include "link/Command.h"
#include "link/CommandTable.h"
#include "link/DebugLog.h"
#include "link/RespondenceParser.h"

namespace
{
    // The 64 level bytes of a "Support KFX" reply travel as one stream of 7-bit groups, least
    // significant bits first.
    constexpr size_t levelStreamBytes = 74;

    // 64 levels need 512 bits; 74 groups carry 518, while 73 would carry 511, one too few. The
    // source must hold all 74 bytes.
    std::array<uint8_t, 64> unpackLevelStream (const uint8_t* source)
    {
        std::array<uint8_t, 64> levels {};
        uint32_t bits = 0;
        int bitCount = 0;
        size_t out = 0;
        for (size_t i = 0; i < levelStreamBytes && out < levels.size(); ++i)
        {
            bits |= uint32_t { source[i] & 0x7Fu } << bitCount;
            bitCount += 7;
            // At most 7 bits are left over, so a group completes at most one level. Groups 7F and
            // 01 give the level FF and leave 6 bits for the next.
            if (bitCount >= 8)
            {
                levels[out++] = static_cast<uint8_t> (bits & 0xFF);
                bits >>= 8;
                bitCount -= 8;
            }
        }
        return levels;
    }
}

bool TN::commandReceived (Command& command, bool isReply)
{
    return ReplyReading::handleReply (command, isReply, [&] (const SysExMessage& reply) { return handleGeneralReply (command, reply); });
}

bool TN::handleGeneralReply (Command& command, const SysExMessage& reply)
{
    switch (command.key)
    {
        case CommandKey::Respondence:
        {
            // A refused completion is kept for the job that waits, which fails with its text.
            const BasicRespondence status (reply);
            const bool ok = status.isOk();
            std::shared_ptr<WaitableEvent> event;
            {
                // The refusal is stored before the event is signalled, so the woken job finds it.
                // The event is copied under the lock and signalled outside it; without a waiting
                // job the refusal is not kept.
                const std::scoped_lock lock (jobEventMutex);
                event = jobEvent;
                if (event != nullptr && ! ok)
                    jobEventRefusal = status.getMessage();
            }
            if (event != nullptr)
                event->signal();
            break;
        }

        case CommandKey::Identity:
        {
            uint32_t pos = reply.getPlaceholderPos (0);
            const auto id = reply.readUint32 (pos);
            const auto version = reply.readSTRING (pos, 4);
            // findEmulation tests this id, so no emulation is found before it is known.
            deviceId = id;
            {
                const std::lock_guard lock (firmwareMutex);
                firmwareVersion = version;
            }
            debugLog ("Firmware version: %s | Device ID: %08X", version.c_str(), static_cast<unsigned> (id));
            call ([] (TonvaraDeviceDelegate*& listener) { listener->modelVersionReceived(); });
            break;
        }

        case CommandKey::SupportPatch:
        {
            // Read whole before anything is stored: a short reply changes nothing.
            uint32_t pos = reply.getDataStart();
            KfxCompatibility support;
            support.groupMask = reply.readUINT32_L7 (pos);
            support.levelMask = reply.readUINT64_L7 (pos);
            support.minLevel = reply.readByte (pos);
            patchSupport = support;
            break;
        }

        case CommandKey::SupportKfx:
        {
            uint32_t pos = reply.getDataStart();
            KfxCompatibility support;
            support.groupMask = reply.readUINT32_L7 (pos);
            support.levelMask = reply.readUINT64_L7 (pos);
            // Checked before the raw access below, which has no bounds test of its own; the extra
            // byte is the minimum level that follows the stream.
            ReplyReading::requireBytes (reply, pos, levelStreamBytes + 1, "DATA");
            support.levels = unpackLevelStream (reply.getBytes().data() + pos);
            support.minLevel = reply.getBytes().back();
            kfxSupport = support;
            break;
        }

        case CommandKey::EmulationModel:
        {
            uint32_t pos = reply.getPlaceholderPos (1);
            const auto model = reply.readUint32 (pos);
            emulatedModel = model;
            debugLog ("Emulated model is 0x%X", static_cast<unsigned> (model));
            break;
        }

        case CommandKey::EmulationModelSubCheck:
        {
            // No model number is read from this message. The one passed on is what the last
            // EmulationModel reply stored, so that reply has to come first.
            uint32_t pos = reply.getPlaceholderPos (0);
            if (reply.readByte (pos) == 1)
                emulationChangeRequested (emulatedModel.load());
            else
                debugLog ("Current emulation is correctly set");
            break;
        }

        case CommandKey::TunerDataLsb:
        {
            uint32_t pos = reply.getPlaceholderPos (0);
            // Stored without telling the listener; the notice goes out with the deviation, so that
            // one call covers both values.
            tunerNote = reply.readByte (pos);
            break;
        }

        case CommandKey::TunerDataMsb:
        {
            uint32_t pos = reply.getPlaceholderPos (0);
            tunerDeviation = reply.readByte (pos);
            callAsync ([] (TonvaraDeviceDelegate*& listener) { listener->tunerStateChanged (TunerState::dataChanged); });
            break;
        }

        case CommandKey::EnterTunerListener:
            call ([] (TonvaraDeviceDelegate*& listener) { listener->tunerStateChanged (TunerState::entered); });
            break;

        case CommandKey::LeaveTunerListener:
            call ([] (TonvaraDeviceDelegate*& listener) { listener->tunerStateChanged (TunerState::left); });
            break;

        default:
            break;
    }
    // Also true for keys without a case, whose replies are accepted and ignored.
    return true;
}

void TN::emulationChangeRequested (uint32_t model)
{
    // The handshake is still running: the change starts once it has set Connected (setState), or
    // now when that has happened already. Whichever of the two sees the request last takes it.
    debugLog ("Emulation change to model 0x%X requested by the pedal", static_cast<unsigned> (model));
    // Stored before the connection is tested. The other way round, a connection completed between
    // the two steps could leave the request waiting with nobody to start it.
    pendingPedalEmulation = model;
    if (isConnected())
        startPendingEmulationChange();
}

// Returns a copy made under the lock, because an Identity reply may replace the string meanwhile.
std::string TN::getFirmwareVersion() const
{
    const std::scoped_lock lock (firmwareMutex);
    return firmwareVersion;
}
