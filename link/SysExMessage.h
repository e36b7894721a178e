#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One MIDI message exchanged with the pedal, described by a byte template in which every 0xFF byte
// is a placeholder for a variable byte. The same object builds outgoing messages (filling the
// placeholders and, with a variable tail, appending data after the template), recognises incoming
// ones (fixed bytes must match; placeholders and tail are captured) and then serves the captured
// fields through the readers.
//
// For a system-exclusive message the bytes are the body between 0xF0 and 0xF7; for a channel
// message they are the status byte followed by the data bytes.
class SysExMessage
{
public:
    SysExMessage (const std::vector<uint8_t>& templateBytes, bool variableTail, bool isSysEx);
    SysExMessage (const SysExMessage&) = default;
    SysExMessage& operator= (const SysExMessage&) = default;
    virtual ~SysExMessage() = default;

    // Placeholders take the data bytes in order (0 once the data runs out); with a variable tail the
    // data bytes left over follow the template, and without any left the message is the template.
    juce::MidiMessage build (const std::vector<uint8_t>& data);
    // Placeholder i takes character i of the text, or 0 past its end. Never carries a tail.
    juce::MidiMessage build (const std::string& text);
    // Placeholder i takes params[i] for i below count, 0 beyond. Never carries a tail.
    juce::MidiMessage build (const uint8_t* params, size_t count);

    // True when the message is of this template's kind; the placeholders and the tail then hold the
    // received bytes. A failed match changes nothing.
    bool matches (const juce::MidiMessage& message);
    // Compares and captures a body that has already passed the length rules of the message form.
    // A body shorter than the template is refused.
    bool matches (const uint8_t* body, size_t length);

    // Same template: length, placeholder positions and fixed bytes. Flags, captured bytes and any
    // tail are not compared, so a matched copy equals the template it was copied from.
    bool operator== (const SysExMessage& other) const;

    // Where the variable data begins: the template length with a tail, else the first placeholder
    // (0 when there is none).
    uint32_t getDataStart() const;
    // Position of placeholder i; 0 when i is out of range.
    uint32_t getPlaceholderPos (int i) const;

    // Readers at a running position, which they advance past the field. Each one checks that the
    // field lies inside the message and otherwise throws std::runtime_error
    // "ERROR: Fetching <kind> from message at pos: <end of field>, data size: <size>", leaving the
    // position unchanged.
    void readDATA (uint32_t& pos, uint32_t count, void* dest) const;
    // The characters up to the first 0 byte within the width; the position moves by the whole width.
    std::string readSTRING (uint32_t& pos, uint32_t width) const;
    // Four bytes, big-endian.
    uint32_t readUint32 (uint32_t& pos) const;
    // Ten 7-bit groups, low group first; bit 63 from bit 0 of the tenth byte.
    uint64_t readUINT64_L7 (uint32_t& pos) const;
    // Five 7-bit groups, low group first; only the low four bits of the fifth byte count.
    uint32_t readUINT32_L7 (uint32_t& pos) const;
    // Two 7-bit groups, low group first: a 14-bit value.
    uint16_t readUINT16_L7 (uint32_t& pos) const;
    uint8_t read7Bit (uint32_t& pos) const;
    uint8_t readByte (uint32_t& pos) const;
    // The byte at an index; no position is moved.
    uint8_t getByte (uint32_t index) const;

    // The message body: the template after construction, the last message built, or the last one
    // matched.
    const std::vector<uint8_t>& getBytes() const noexcept { return bytes; }
    size_t getTemplateLength() const noexcept { return templateLength; }
    const std::vector<uint32_t>& getPlaceholders() const noexcept { return placeholders; }
    bool hasVariableTail() const noexcept { return variableTail; }
    bool isSysExMessage() const noexcept { return isSysEx; }

private:
    juce::MidiMessage makeMessage() const;
    void fillPlaceholders (const uint8_t* values, size_t count);
    // The template's non-placeholder bytes equal the first templateLength bytes at other.
    bool fixedBytesEqual (const uint8_t* other) const;
    void checkField (const char* kind, uint32_t pos, uint64_t width) const;

    std::vector<uint8_t> bytes;
    size_t templateLength;
    std::vector<uint32_t> placeholders;
    bool variableTail;
    bool isSysEx;
};
