/*
 * Helpers for commands that read the pedal's replies: they find the reply just matched, check that
 * its bytes suffice and unpack its data. A read that does not fit throws, and handleReply turns
 * this into an error on the command.
 */
#include "device/ReplyReading.h"

#include "link/Command.h"
#include "link/DebugLog.h"
#include "link/L7Numbers.h"
#include "link/SevenBitPacking.h"

#include <stdexcept>
#include <string>

namespace ReplyReading
{
    const SysExMessage* lastMatchedReply (const Command& command)
    {
        // `nextReply` is one past the matched reply, so 1 means replies[0] and 0 means that none
        // has matched yet.
        if (command.nextReply == 0 || command.nextReply > command.replies.size())
            return nullptr;
        return &command.replies[command.nextReply - 1];
    }

    void failRun (Command& command)
    {
        // Set before the abort, so that by this count no request is still waiting to be sent.
        command.sent = static_cast<uint32_t> (command.requests.size());
        command.abort();
    }

    void requireBytes (const SysExMessage& reply, uint32_t pos, size_t width, const char* kind)
    {
        const auto size = reply.getBytes().size();
        if (! fieldFits (pos, width, size))
            throw std::runtime_error (std::string ("ERROR: Fetching ") + kind + " from message at pos: "
                                      + std::to_string (uint64_t { pos } + width) + ", data size: " + std::to_string (size));
    }

    juce::MemoryBlock unpackRest (const SysExMessage& reply, uint32_t pos, size_t trailer)
    {
        requireBytes (reply, pos, trailer, "DATA");
        const auto& body = reply.getBytes();
        // Relies on the check above to stay at or above zero: a body of 20 bytes with `pos` 5 and
        // a trailer of 5 leaves 10 packed bytes.
        const size_t packed = body.size() - pos - trailer;
        juce::MemoryBlock data (unpackedLength (packed));
        const auto written = unpack7Bit (static_cast<uint8_t*> (data.getData()), body.data() + pos, packed);
        // Trims the buffer to the bytes actually unpacked.
        data.setSize (written);
        return data;
    }

    bool handleReply (Command& command, bool isReply, const std::function<bool (const SysExMessage& reply)>& body)
    {
        if (! isReply)
            return false;
        const auto* reply = lastMatchedReply (command);
        // With no matched reply to read, the message still counts as handled and `body` is not
        // run.
        if (reply == nullptr)
            return true;
        try
        {
            return body (*reply);
        }
        catch (const std::runtime_error& e)
        {
            // Kept in the command's errors too, so that a caller that waited for the run learns
            // that its reply could not be read.
            command.reportError ("Error processing command " + command.name + " : " + e.what());
            return false;
        }
    }
}
