/*
 * Builds, recognises and reads messages in one byte buffer that starts as the template. Building
 * and matching overwrite the placeholder positions and may add a tail; the readers then serve what
 * the last of them left, so fields must be read before the object is used again. Fixed bytes keep
 * their template values and the buffer never gets shorter than the template, which comparing and
 * resizing rely on. The readers share one bounds check that throws before the position moves.
 */
#include "link/SysExMessage.h"

#include "link/L7Numbers.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace
{
    constexpr uint8_t placeholderByte = 0xFF;
    constexpr uint8_t sysExStart = 0xF0;
    constexpr uint8_t sysExEnd = 0xF7;
}

SysExMessage::SysExMessage (const std::vector<uint8_t>& templateBytes, bool hasTail, bool sysEx)
    : bytes (templateBytes), templateLength (templateBytes.size()), variableTail (hasTail), isSysEx (sysEx)
{
    // Positions are collected in ascending order, which fixedBytesEqual needs: 52 FF 10 FF gives 1
    // and 3.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == placeholderByte)
            placeholders.push_back (static_cast<uint32_t> (i));
}

//==============================================================================
void SysExMessage::fillPlaceholders (const uint8_t* values, size_t count)
{
    // Every placeholder is written, so no byte of an earlier build or match survives in the next
    // message.
    for (size_t i = 0; i < placeholders.size(); ++i)
        bytes[placeholders[i]] = i < count ? values[i] : 0;
}

juce::MidiMessage SysExMessage::build (const std::vector<uint8_t>& data)
{
    fillPlaceholders (data.data(), data.size());
    // Cuts off the tail of an earlier build or match before a new one is appended.
    bytes.resize (templateLength);

    // With two placeholders and five data bytes, the first two fill the template and the other
    // three follow it.
    if (variableTail && data.size() > placeholders.size())
        bytes.insert (bytes.end(), data.begin() + static_cast<std::ptrdiff_t> (placeholders.size()), data.end());

    return makeMessage();
}

juce::MidiMessage SysExMessage::build (const std::string& text)
{
    fillPlaceholders (reinterpret_cast<const uint8_t*> (text.data()), text.size());
    bytes.resize (templateLength); // a text never carries a tail, nor keeps an earlier one
    return makeMessage();
}

juce::MidiMessage SysExMessage::build (const uint8_t* params, size_t count)
{
    // Null params count as no values, so the placeholders all become 0.
    fillPlaceholders (params, params != nullptr ? count : 0);
    bytes.resize (templateLength);
    return makeMessage();
}

juce::MidiMessage SysExMessage::makeMessage() const
{
    // JUCE adds the 0xF0 and 0xF7 around the body itself.
    if (isSysEx)
        return juce::MidiMessage::createSysExMessage (bytes.data(), static_cast<int> (bytes.size()));

    switch (templateLength)
    {
        case 0:  return {};
        case 1:  return juce::MidiMessage (bytes[0], 0.0);
        case 2:  return juce::MidiMessage (bytes[0], bytes[1], 0.0);
        default: return juce::MidiMessage (bytes[0], bytes[1], bytes[2], 0.0);
    }
}

//==============================================================================
bool SysExMessage::matches (const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();
    const auto size = static_cast<size_t> (std::max (0, message.getRawDataSize()));

    if (size > 0 && raw[0] == sysExStart)
    {
        if (size < 2 || raw[size - 1] != sysExEnd)
            return false; // not a complete system-exclusive message

        const size_t length = size - 2;
        // A four-byte template takes a body of four or more bytes with a tail, and of exactly four
        // without.
        if (variableTail ? templateLength > length : templateLength != length)
            return false;

        return matches (raw + 1, length);
    }

    if (isSysEx || templateLength > size)
        return false;

    return matches (raw, size);
}

bool SysExMessage::matches (const uint8_t* body, size_t length)
{
    // A null body gets through only with length 0 and an empty template, where nothing is read
    // from it.
    if (length < templateLength || (body == nullptr && length > 0))
        return false;

    // The comparison has to finish before the capture below starts, or a failed match would leave
    // half its bytes here.
    if (! fixedBytesEqual (body))
        return false;

    for (const auto p : placeholders)
        bytes[p] = body[p];

    // Replacing the whole buffer keeps the template part intact, since its fixed bytes have just
    // compared equal.
    if (variableTail)
        bytes.assign (body, body + length);

    return true;
}

bool SysExMessage::operator== (const SysExMessage& other) const
{
    // Equal lengths come first: they ensure the other buffer holds the templateLength bytes that
    // fixedBytesEqual reads.
    return templateLength == other.templateLength && placeholders == other.placeholders
        && fixedBytesEqual (other.bytes.data());
}

bool SysExMessage::fixedBytesEqual (const uint8_t* other) const
{
    for (size_t p = 0, next = 0; p < templateLength; ++p)
    {
        if (next < placeholders.size() && placeholders[next] == p)
        {
            ++next;
            continue;
        }

        if (bytes[p] != other[p])
            return false;
    }

    return true;
}

//==============================================================================
uint32_t SysExMessage::getDataStart() const
{
    if (variableTail)
        return static_cast<uint32_t> (templateLength);

    return placeholders.empty() ? 0 : placeholders.front();
}

uint32_t SysExMessage::getPlaceholderPos (int i) const
{
    if (i < 0 || static_cast<size_t> (i) >= placeholders.size())
        return 0;

    return placeholders[static_cast<size_t> (i)];
}

//==============================================================================
void SysExMessage::checkField (const char* kind, uint32_t pos, uint64_t width) const
{
    // The sum is made in 64 bits so that it can't wrap. A five-byte field at position 6 of an
    // eight-byte body reports position 11, size 8.
    if (! fieldFits (pos, width, bytes.size()))
        throw std::runtime_error (std::string ("ERROR: Fetching ") + kind + " from message at pos: "
                                  + std::to_string (static_cast<uint64_t> (pos) + width)
                                  + ", data size: " + std::to_string (bytes.size()));
}

void SysExMessage::readDATA (uint32_t& pos, uint32_t count, void* dest) const
{
    checkField ("DATA", pos, count);
    if (count > 0)
        std::memcpy (dest, bytes.data() + pos, count);
    pos += count;
}

std::string SysExMessage::readSTRING (uint32_t& pos, uint32_t width) const
{
    checkField ("STRING", pos, width);
    // Without a 0 byte the whole width is the text; 41 42 00 00 00 with width 5 gives "AB" and
    // moves the position by 5.
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t> (pos);
    const auto last = std::find (first, first + static_cast<std::ptrdiff_t> (width), uint8_t { 0 });
    pos += width;
    return { first, last };
}

uint32_t SysExMessage::readUint32 (uint32_t& pos) const
{
    checkField ("uint32_t", pos, 4);
    const auto* b = bytes.data() + pos;
    pos += 4;
    return (static_cast<uint32_t> (b[0]) << 24) | (static_cast<uint32_t> (b[1]) << 16)
         | (static_cast<uint32_t> (b[2]) << 8) | static_cast<uint32_t> (b[3]);
}

uint64_t SysExMessage::readUINT64_L7 (uint32_t& pos) const
{
    checkField ("UINT64_L7", pos, uint64L7Width);
    const auto value = decodeUINT64_L7 (bytes.data() + pos);
    pos += uint64L7Width;
    return value;
}

uint32_t SysExMessage::readUINT32_L7 (uint32_t& pos) const
{
    // The decoder gets a bare pointer without a length, so the check must come before it.
    checkField ("UINT32_L7", pos, uint32L7Width);
    const auto value = decodeUINT32_L7 (bytes.data() + pos);
    pos += uint32L7Width;
    return value;
}

uint16_t SysExMessage::readUINT16_L7 (uint32_t& pos) const
{
    checkField ("UINT16_L7", pos, uint16L7Width);
    const auto value = decodeUINT16_L7 (bytes.data() + pos);
    pos += uint16L7Width;
    return value;
}

uint8_t SysExMessage::read7Bit (uint32_t& pos) const
{
    return static_cast<uint8_t> (readByte (pos) & 0x7F);
}

uint8_t SysExMessage::readByte (uint32_t& pos) const
{
    // getByte throws past the end, before the increment, so a failed read leaves the position
    // alone.
    const auto value = getByte (pos);
    ++pos;
    return value;
}

uint8_t SysExMessage::getByte (uint32_t index) const
{
    checkField ("BYTE", index, 1);
    return bytes[index];
}
