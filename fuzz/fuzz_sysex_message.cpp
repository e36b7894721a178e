// Feeds arbitrary MIDI messages to every message template: matching, every reader at arbitrary
// positions, the status-reply parsers, and the builds.
//
// Input: [template number] [reader position] [reader width] [raw MIDI message...]
#include "link/MessageTemplates.h"
#include "link/RespondenceParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
    // Aborts instead of using assert, so a failed check also stops builds with NDEBUG.
    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    // Runs one reader; on success the position moved by the field width, on failure it stayed.
    template <typename Read>
    void readAt (uint32_t start, uint64_t width, Read&& read)
    {
        uint32_t pos = start;
        try
        {
            read (pos);
            // The sum is made in 64 bits and then cut to 32, so a start of 0xFFFFFFFC with width 4
            // expects position 0.
            check (pos == static_cast<uint32_t> (start + width));
        }
        catch (const std::runtime_error&)
        {
            // Only std::runtime_error counts as a refusal; a std::out_of_range, being a
            // logic_error, would escape and end the run.
            check (pos == start);
        }
    }

    void readEverything (const SysExMessage& message, uint32_t start, uint32_t width)
    {
        std::vector<uint8_t> sink (width);
        readAt (start, width, [&] (uint32_t& p) { message.readDATA (p, width, sink.data()); });
        readAt (start, width, [&] (uint32_t& p)
                { check (message.readSTRING (p, width).size() <= width); });
        readAt (start, 4, [&] (uint32_t& p) { message.readUint32 (p); });
        readAt (start, 10, [&] (uint32_t& p) { message.readUINT64_L7 (p); });
        readAt (start, 5, [&] (uint32_t& p) { message.readUINT32_L7 (p); });
        // Two bytes of seven bits give 14 bits, so the largest value is 0x3FFF.
        readAt (start, 2, [&] (uint32_t& p) { check (message.readUINT16_L7 (p) < 0x4000); });
        readAt (start, 1, [&] (uint32_t& p) { check (message.read7Bit (p) < 0x80); });
        readAt (start, 1, [&] (uint32_t& p) { message.readByte (p); });
        // Width 0 states that this reader leaves the position alone even when it succeeds.
        readAt (start, 0, [&] (uint32_t& p) { message.getByte (p); });
    }

    // JUCE asserts (and logs) when a short channel message's length disagrees with its status byte.
    bool constructible (const uint8_t* raw, size_t size)
    {
        // Size 0 must be ruled out before raw[0] is read below, and the upper bound keeps the
        // caller's cast to int exact.
        if (size == 0 || size > static_cast<size_t> (std::numeric_limits<int>::max()))
            return false;
        if (size > 3 || raw[0] >= 0xF0)
            return true;
        // A first byte below 0x80 is no status byte. 0x90 needs exactly three bytes and 0xC0
        // exactly two.
        return raw[0] >= 0x80 && juce::MidiMessage::getMessageLengthFromFirstByte (raw[0]) == static_cast<int> (size);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Three control bytes are needed; with exactly three, the raw message is empty and the readers
    // and builds still run.
    if (size < 3)
        return 0;

    const int number = data[0] % SysExTemplate::count;
    // 0xFF stands in for position 4294967292, close enough to the 32-bit limit that adding a field
    // width of 4 wraps.
    const uint32_t start = data[1] == 0xFF ? std::numeric_limits<uint32_t>::max() - 3 : data[1];
    const uint32_t width = data[2];
    const uint8_t* raw = data + 3;
    const size_t rawSize = size - 3;
    const auto& constant = SysExTemplate::get (number);

    SysExMessage reply (constant);
    // A match may change the bytes, yet the reply must still equal its template and be no shorter.
    // Without a match the bytes must be unchanged.
    if (constructible (raw, rawSize) && reply.matches (juce::MidiMessage (raw, static_cast<int> (rawSize))))
        check (reply == constant && reply.getBytes().size() >= reply.getTemplateLength());
    else
        check (reply.getBytes() == constant.getBytes());

    SysExMessage direct (constant);
    // This overload gets the raw bytes unscreened, including those constructible turns down; its
    // result does not matter, only that the reads below hold up.
    direct.matches (raw, rawSize);

    for (const auto* message : { &reply, &direct })
    {
        readEverything (*message, start, width);
        readEverything (*message, message->getDataStart(), width);
        readEverything (*message, message->getPlaceholderPos (0), width);
        // No try surrounds the parsers, so an exception from either one ends the run.
        BasicRespondence (*message).getMessage();
        FsRespondence (*message).getMessage();
    }

    // Whatever a template builds, a fresh copy of it recognises.
    const std::vector<uint8_t> arguments (raw, raw + rawSize);
    SysExMessage request (constant);
    for (const auto& built : { request.build (arguments),
                               request.build (std::string (arguments.begin(), arguments.end())),
                               request.build (raw, std::min<size_t> (rawSize, 10)) })
    {
        // A new copy for each message keeps one match from influencing the next.
        SysExMessage fresh (constant);
        check (fresh.matches (built));
    }

    return 0;
}
