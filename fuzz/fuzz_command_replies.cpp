// Feeds arbitrary messages from the pedal to the commands of the table, with handlers that move the
// positions anywhere (as the device model's handlers rewind and skip), and checks that matching,
// building and completing stay inside the templates.
//
// Input: one byte choosing the request command, then records of [kind, length, bytes...]: kind bit 0
// makes a channel message, else a system-exclusive body; bytes also drive the handler.
#include "link/CommandTable.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
    struct Input
    {
        const uint8_t* data;
        size_t size;
        size_t pos = 0;

        bool empty() const { return pos >= size; }
        uint8_t next() { return pos < size ? data[pos++] : 0; }
    };

    Input* current = nullptr;

    bool fuzzedHandler (Command& command, bool)
    {
        if (current == nullptr || current->empty())
            return false;
        const uint8_t choice = current->next();
        if ((choice & 0x01) != 0)
            command.sent = choice >> 4;
        if ((choice & 0x02) != 0)
            command.nextReply = (choice >> 2) & 0x07;
        if ((choice & 0x04) != 0)
            command.abort();
        return (choice & 0x08) != 0;
    }

    const CommandTable& table()
    {
        static const CommandTable built = makeCommandTable ({ fuzzedHandler, fuzzedHandler, fuzzedHandler, fuzzedHandler });
        return built;
    }

    juce::MidiMessage messageFrom (Input& input)
    {
        const uint8_t kind = input.next();
        const size_t length = input.next() % 40;
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < length && ! input.empty(); ++i)
            bytes.push_back (input.next());

        if ((kind & 0x01) != 0)
        {
            const uint8_t status = static_cast<uint8_t> (0x80 | (bytes.empty() ? 0 : bytes[0]));
            const uint8_t data1 = bytes.size() > 1 ? static_cast<uint8_t> (bytes[1] & 0x7F) : 0;
            const uint8_t data2 = bytes.size() > 2 ? static_cast<uint8_t> (bytes[2] & 0x7F) : 0;
            if (status >= 0xF0)
                return juce::MidiMessage::midiClock();
            if ((status & 0xE0) == 0xC0) // program change and channel pressure carry one data byte
                return juce::MidiMessage (status, data1);
            return juce::MidiMessage (status, data1, data2);
        }
        for (auto& byte : bytes)
            byte &= 0x7F;
        if (bytes.empty())
            return {}; // F0 F7 (JUCE's sysex factory copies from a null pointer for no bytes)
        return juce::MidiMessage::createSysExMessage (bytes.data(), static_cast<int> (bytes.size()));
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    Input input { data, size };
    current = &input;

    const auto& commands = table().requestCommands;
    Command command (commands[input.next() % commands.size()]);
    std::vector<Command> listeners (table().listeningCommands);

    CommandRequest request;
    for (auto& param : request.params)
        param = input.next();
    bool isLast = false;
    command.start (request);
    if (! command.replyDriven)
        while (command.nextMessage (isLast).getRawDataSize() > 2 && command.sent < 64)
        {
        }

    for (int messages = 0; ! input.empty() && messages < 64; ++messages)
    {
        const auto message = messageFrom (input);
        bool done = false;
        if (command.processReply (message, done))
        {
            if (! done && command.replyDriven)
            {
                const auto next = command.nextMessage (isLast);
                if (next.getRawDataSize() > 2 && isLast && command.hasMoreToSend())
                    command.complete();
            }
            continue;
        }
        for (auto& listener : listeners)
            if (listener.processReply (message, done))
                break;
    }

    (void) command.waitForCompletion (0);
    current = nullptr;
    return 0;
}
