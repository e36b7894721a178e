/*
 * Plays the pedal's file system behind its SysEx file requests, with the files held in memory by
 * name. attach ties the request numbers to short names; answer then applies a planned refusal,
 * replies itself or calls a handler, all under the mutex. Reading takes two exchanges: read fixes
 * the handle and the length and replies with a header, and the next continue request fetches the
 * chunk. pending remembers whether such a chunk is waiting. Written data gathers in the open
 * handle and replaces the file only on close. Each answered request leaves a line in the
 * transcript.
 */
#include "sim/PedalFileSystem.h"

#include "link/Crc32.h"
#include "link/L7Numbers.h"
#include "link/MessageTemplates.h"
#include "link/SevenBitPacking.h"
#include "sim/PedalMessages.h"
#include "sim/SimulatedPedal.h"

#include <algorithm>

namespace
{
    constexpr size_t nameWidth = 13;
    constexpr uint8_t openMark = 0x20;
    constexpr uint8_t writeMode = 1;

    // Positions in the request bodies.
    constexpr size_t findNameAt = 7;
    // Only the value writeMode at this position means writing; a shorter body or any other value
    // means reading.
    constexpr size_t openModeAt = 5;
    constexpr size_t openNameAt = 15;
    constexpr size_t handleAt = 5;
    // Directly after the handle, which takes 5 bytes because 32 bits need five groups of 7.
    constexpr size_t readLengthAt = 10;
    constexpr size_t unlinkNameAt = 5;

    // Stops at the first zero, after width bytes or at the end of the body, so a short body gives
    // a shorter or empty name.
    std::string nameAt (const std::vector<uint8_t>& body, size_t pos, size_t width)
    {
        std::string name;
        for (size_t i = pos; i < body.size() && i < pos + width && body[i] != 0; ++i)
            name += static_cast<char> (body[i]);
        return name;
    }

    // A failed read becomes an empty optional, so a handler can tell a missing number from a real
    // 0 and refuse the request.
    std::optional<uint32_t> numberAt (const std::vector<uint8_t>& body, size_t pos)
    {
        uint32_t value = 0;
        if (! readUINT32_L7 (body.data(), body.size(), pos, value))
            return std::nullopt;
        return value;
    }

    // A tail that begins with its remaining length as a 2-byte number.
    std::vector<uint8_t> withLength (const std::vector<uint8_t>& payload)
    {
        std::vector<uint8_t> tail;
        // The length counts the payload without its own two bytes: a payload of 5 bytes gives a
        // tail of 7.
        appendUINT16_L7 (tail, static_cast<uint32_t> (payload.size()));
        tail.insert (tail.end(), payload.begin(), payload.end());
        return tail;
    }
}

juce::MidiMessage PedalFileSystem::status (int32_t code)
{
    std::vector<uint8_t> body { 0x52, 0x00, 0x6E, 0x60, 0x03 };
    // A negative code is sent as its two's complement, so -1 goes out as 0xFFFFFFFF split into
    // 7-bit groups.
    appendUINT32_L7 (body, static_cast<uint32_t> (code));
    return PedalMessages::sysEx (body);
}

juce::MidiMessage PedalFileSystem::data (const std::vector<uint8_t>& tail, bool answersOpen)
{
    // Only the reply to an open request carries the mark; other data replies have zero in its
    // place.
    std::vector<uint8_t> body { 0x52, 0x00, 0x6E, 0x60, 0x04, static_cast<uint8_t> (answersOpen ? openMark : 0), 0, 0 };
    body.insert (body.end(), tail.begin(), tail.end());
    return PedalMessages::sysEx (body);
}

void PedalFileSystem::attach (SimulatedPedal& pedal)
{
    const std::pair<int, const char*> requests[] = {
        { SysExTemplate::FfsInfoRead, "info" },     { SysExTemplate::FfsGetDescriptor, "descriptor" },
        { SysExTemplate::FfsSpace, "space" },       { SysExTemplate::FfsFind, "find" },
        { SysExTemplate::FfsFindNext, "find end" }, { SysExTemplate::FfsOpen, "open" },
        { SysExTemplate::FfsRead, "read" },         { SysExTemplate::FfsWrite, "write" },
        { SysExTemplate::FfsClose, "close" },       { SysExTemplate::FfsAcknowledge, "continue" },
        { SysExTemplate::FfsUnlink, "unlink" },     { SysExTemplate::FfsFlush, "flush" },
    };
    // The short name is copied into the exchange. It is also the key that refuseNext expects and
    // the name that the transcript shows.
    for (const auto& [number, name] : requests)
        pedal.addExchange (number, [this, request = std::string (name)] (const SysExMessage& message)
        {
            return answer (request, message);
        });
}

void PedalFileSystem::addFile (const std::string& name, std::vector<uint8_t> content)
{
    const std::scoped_lock lock (mutex);
    files[name] = std::move (content);
}

std::optional<std::vector<uint8_t>> PedalFileSystem::getFile (const std::string& name) const
{
    const std::scoped_lock lock (mutex);
    const auto found = files.find (name);
    if (found == files.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> PedalFileSystem::getFileNames() const
{
    const std::scoped_lock lock (mutex);
    std::vector<std::string> names;
    for (const auto& [name, content] : files)
        names.push_back (name);
    return names;
}

void PedalFileSystem::setTotalSpace (uint32_t bytes)
{
    const std::scoped_lock lock (mutex);
    totalSpace = bytes;
}

uint32_t PedalFileSystem::getFreeSpace() const
{
    const std::scoped_lock lock (mutex);
    // addFile does not check the space, so more can be used than there is in total. With 100 in
    // total and 150 used this gives 0 and not a huge wrapped number.
    return totalSpace - std::min (totalSpace, usedSpace());
}

void PedalFileSystem::setFileCountLimit (size_t count)
{
    const std::scoped_lock lock (mutex);
    fileCountLimit = count;
}

void PedalFileSystem::setInfoValues (std::vector<uint16_t> values)
{
    const std::scoped_lock lock (mutex);
    infoValues = std::move (values);
}

void PedalFileSystem::setDescriptorValues (std::vector<uint32_t> values)
{
    const std::scoped_lock lock (mutex);
    descriptorValues = std::move (values);
}

void PedalFileSystem::refuseNext (const std::string& request, int32_t code, int after)
{
    const std::scoped_lock lock (mutex);
    // Setting a refusal again for the same request replaces the former one, its count included.
    refusals[request] = Refusal { code, after };
}

void PedalFileSystem::announceSize (std::optional<uint32_t> size)
{
    const std::scoped_lock lock (mutex);
    // Changes only the size that find reports, while reads go by the real content. An empty
    // optional brings the real size back.
    announcedSize = size;
}

std::vector<std::string> PedalFileSystem::getTranscript() const
{
    const std::scoped_lock lock (mutex);
    return transcript;
}

void PedalFileSystem::clearTranscript()
{
    const std::scoped_lock lock (mutex);
    transcript.clear();
}

size_t PedalFileSystem::getOpenHandleCount() const
{
    const std::scoped_lock lock (mutex);
    return handles.size();
}

// Runs with the mutex already held and so must not lock it. The sum is made in 64 bits and capped,
// as a wrapped total would look like free space. Data waiting in open write handles is not
// counted.
uint32_t PedalFileSystem::usedSpace() const
{
    uint64_t used = 0;
    for (const auto& [name, content] : files)
        used += content.size();
    return static_cast<uint32_t> (std::min<uint64_t> (used, UINT32_MAX));
}

void PedalFileSystem::log (const std::string& request, const std::string& result)
{
    transcript.push_back (request + " -> " + result);
}

PedalFileSystem::Replies PedalFileSystem::statusReply (const std::string& request, int32_t code)
{
    log (request, "status " + std::to_string (code));
    return { status (code) };
}

PedalFileSystem::Replies PedalFileSystem::answer (const std::string& request, const SysExMessage& message)
{
    // Held for the whole request, so the handlers use the files, the handles and pending without
    // locking.
    const std::scoped_lock lock (mutex);
    // The count goes down with each request of this name, also when it passes: with after = 2, two
    // requests pass and the third is refused. The entry is then erased, so a refusal strikes once.
    if (const auto refused = refusals.find (request); refused != refusals.end() && refused->second.after-- <= 0)
    {
        const auto code = refused->second.code;
        refusals.erase (refused);
        pending = Pending::status;
        return statusReply (request, code);
    }

    std::vector<uint8_t> payload;
    if (request == "info")
    {
        for (const auto value : infoValues)
            appendUINT16_L7 (payload, value);
    }
    else if (request == "descriptor")
    {
        payload.assign (4, 0);
        for (const auto value : descriptorValues)
            appendUINT32_L7 (payload, value);
    }
    else if (request == "space")
    {
        appendUINT32_L7 (payload, totalSpace);
        appendUINT32_L7 (payload, totalSpace - std::min (totalSpace, usedSpace()));
    }
    else if (request == "find")
        return handleFind (message);
    else if (request == "find end")
        return statusReply (request, 0);
    else if (request == "open")
        return handleOpen (message);
    else if (request == "read")
        return handleRead (message);
    else if (request == "write")
        return handleWrite (message);
    else if (request == "close")
        return handleClose (message);
    else if (request == "continue")
        return handleContinue();
    else if (request == "unlink")
        return handleUnlink (message);
    else if (request == "flush")
    {
        log (request, "continue");
        // Apart from a planned refusal, flush gets neither a status nor data but this message of
        // its own.
        return { PedalMessages::sysEx ({ 0x52, 0x00, 0x6E, 0x60, 0x05, 0x00 }) };
    }

    // Only info, descriptor and space get here, as the other requests have returned. No chunk is
    // waiting, so a continue after them gets a status.
    pending = Pending::status;
    log (request, "data");
    return { data (withLength (payload)) };
}

PedalFileSystem::Replies PedalFileSystem::handleFind (const SysExMessage& message)
{
    const auto name = nameAt (message.getBytes(), findNameAt, nameWidth);
    const auto found = files.find (name);
    if (found == files.end())
        return statusReply ("find", statusNotFound);

    // This tail has no length in front. The size comes after 21 fixed bytes (6 zeros, 13 for the
    // name, 2 zeros), so a short name must be filled up.
    std::vector<uint8_t> tail (6, 0);
    for (size_t i = 0; i < nameWidth; ++i)
        tail.push_back (i < name.size() ? static_cast<uint8_t> (name[i]) : 0);
    tail.push_back (0);
    tail.push_back (0);
    appendUINT32_L7 (tail, announcedSize.value_or (static_cast<uint32_t> (found->second.size())));
    pending = Pending::status;
    log ("find", "data " + name);
    return { data (tail) };
}

PedalFileSystem::Replies PedalFileSystem::handleOpen (const SysExMessage& message)
{
    const auto& body = message.getBytes();
    const bool writing = body.size() > openModeAt && body[openModeAt] == writeMode;
    const auto name = nameAt (body, openNameAt, nameWidth);

    if (! writing && files.find (name) == files.end())
        return statusReply ("open", statusNotFound);
    // The limit applies only to new names; writing an existing file again adds none and is allowed
    // even when the limit is reached.
    if (writing && files.find (name) == files.end() && files.size() >= fileCountLimit)
        return statusReply ("open", statusNoSpace);

    // Numbers count up and are not given back on close, so the next file does not get the number
    // of a closed one.
    const auto handle = nextHandle++;
    // An existing file keeps its content for now. The write buffer starts empty, so a close
    // without any write leaves an empty file.
    handles[handle] = OpenFile { name, writing, 0, {} };
    std::vector<uint8_t> tail;
    appendUINT32_L7 (tail, handle);
    pending = Pending::status;
    log ("open", "handle");
    return { data (tail, true) };
}

PedalFileSystem::Replies PedalFileSystem::handleRead (const SysExMessage& message)
{
    const auto& body = message.getBytes();
    const auto handle = numberAt (body, handleAt);
    const auto length = numberAt (body, readLengthAt);
    const auto open = handle.has_value() ? handles.find (*handle) : handles.end();
    if (open == handles.end() || open->second.writing || ! length.has_value())
        return statusReply ("read", statusBadParameter);

    const auto& content = files[open->second.name];
    const size_t remaining = content.size() - std::min (content.size(), open->second.offset);
    // The smallest limit wins: with 100 bytes left and 300 asked for, at most 100 are announced.
    // At the end of the file the header announces 0. The offset moves only when handleContinue
    // delivers the chunk, so a second read without a continue begins at the same place.
    pendingLength = std::min<size_t> ({ remaining, *length, chunkSize });
    pendingHandle = *handle;
    pending = Pending::chunk;

    std::vector<uint8_t> payload;
    appendUINT32_L7 (payload, static_cast<uint32_t> (pendingLength));
    log ("read", "header");
    return { data (withLength (payload)) };
}

PedalFileSystem::Replies PedalFileSystem::handleContinue()
{
    // With no chunk waiting, a continue only acknowledges an earlier answer.
    if (pending != Pending::chunk)
        return statusReply ("continue", 0);

    // Changed before the handle is looked up, so one read header leads to one chunk at most, even
    // if the handle was closed in between.
    pending = Pending::status;
    const auto open = handles.find (pendingHandle);
    if (open == handles.end())
        return statusReply ("continue", statusBadParameter);

    const auto& content = files[open->second.name];
    const auto* start = content.data() + open->second.offset;
    std::vector<uint8_t> chunk (packedLength (pendingLength));
    pack7Bit (chunk.data(), start, pendingLength);
    // The checksum is taken over the unpacked bytes and follows the packed ones, inside the
    // announced length.
    appendUINT32_L7 (chunk, crc32Raw (start, pendingLength));
    // Moves by the unpacked length, so the next read goes on where this chunk ended.
    open->second.offset += pendingLength;

    log ("continue", "chunk " + std::to_string (pendingLength));
    return { data (withLength (chunk)) };
}

PedalFileSystem::Replies PedalFileSystem::handleWrite (const SysExMessage& message)
{
    const auto& body = message.getBytes();
    const auto handle = numberAt (body, handleAt);
    const auto length = numberAt (body, handleAt + uint32L7Width);
    const auto open = handle.has_value() ? handles.find (*handle) : handles.end();
    // The length comes from the host and sizes the buffer below, so it is limited before it is
    // used.
    if (open == handles.end() || ! open->second.writing || ! length.has_value() || *length > chunkSize)
        return statusReply ("write", statusBadParameter);

    // Handle and length take 5 bytes each, so the packed data begins at byte 15.
    const size_t packedAt = handleAt + 2 * uint32L7Width;
    const size_t packed = packedLength (*length);
    // The exact size is required, which also means that the packed bytes and the checksum read
    // below are all there.
    if (body.size() != packedAt + packed + uint32L7Width)
        return statusReply ("write", statusBadParameter);

    std::vector<uint8_t> chunk (*length);
    unpack7Bit (chunk.data(), body.data() + packedAt, packed);
    // Compared before anything is stored, so a damaged chunk leaves the buffer as it was and can
    // be sent again.
    if (numberAt (body, packedAt + packed) != crc32Raw (chunk.data(), chunk.size()))
        return statusReply ("write", statusBadChecksum);

    auto& file = open->second;
    const auto existing = files.find (file.name);
    const uint64_t before = existing != files.end() ? existing->second.size() : 0;
    // The old version is taken off because close will replace it. With 1000 in total, 600 used
    // (200 by the old version), 300 already written and a chunk of 250, 600 - 200 + 300 + 250 =
    // 950 fits; a chunk of 301 would not.
    if (uint64_t { usedSpace() } - before + file.written.size() + chunk.size() > totalSpace)
        return statusReply ("write", statusNoSpace);

    file.written.insert (file.written.end(), chunk.begin(), chunk.end());
    std::vector<uint8_t> payload;
    appendUINT32_L7 (payload, *length);
    pending = Pending::status;
    log ("write", "data " + std::to_string (*length));
    return { data (withLength (payload)) };
}

PedalFileSystem::Replies PedalFileSystem::handleClose (const SysExMessage& message)
{
    const auto handle = numberAt (message.getBytes(), handleAt);
    const auto open = handle.has_value() ? handles.find (*handle) : handles.end();
    if (open == handles.end())
        return statusReply ("close", statusBadParameter);

    // From here on find, read and getFile see the new content; a write handle that is never closed
    // changes no file.
    if (open->second.writing)
        files[open->second.name] = std::move (open->second.written);
    // The erase ends the life of the entry, so its buffer has to be moved out before.
    handles.erase (open);
    pending = Pending::status;
    return statusReply ("close", 0);
}

PedalFileSystem::Replies PedalFileSystem::handleUnlink (const SysExMessage& message)
{
    const auto name = nameAt (message.getBytes(), unlinkNameAt, nameWidth);
    // erase returns how many files it removed, so one call both deletes and tells whether the name
    // existed.
    if (files.erase (name) == 0)
        return statusReply ("unlink", statusNotFound);
    return statusReply ("unlink", 0);
}
