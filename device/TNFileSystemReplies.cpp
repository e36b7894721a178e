#include "device/TN.h"

#include "device/FileSystemRequests.h"
#include "device/ReplyReading.h"
#include "link/Command.h"
#include "online/SafeFileName.h"
#include "link/CommandTable.h"
#include "link/DebugLog.h"
#include "link/L7Numbers.h"
#include "link/MessageTemplates.h"
#include "link/RespondenceParser.h"
#include "link/SevenBitPacking.h"

#include <stdexcept>

// The file-system commands run as chains of requests and replies:
//
//   InfoRead, GetDescriptor, Space   request -> data; continue -> status
//   Find                             find -> data; continue -> status; end -> status
//   Read                             open -> data (handle); continue -> status;
//                                    { read -> data (chunk header); continue -> data (chunk) } ...
//                                    continue -> status; close -> status
//   Write                            open -> data (handle); continue -> status;
//                                    { write (chunk) -> data; continue -> status } ...; close -> status
//
// A data reply is 52 ch 6E 60 04 x y z and a tail; its byte 5 is 0x20 when it answers an open. Its
// fields begin at byte 8, mostly after a 2-byte number that is not used. The handler rewinds sent and
// nextReply to repeat the chunk steps; the status that follows the last chunk is matched through the
// commands' repeat rule.
namespace
{
    constexpr int32_t tooManyFilesCode = -4;
    constexpr uint32_t handleWidth = 5;
    constexpr uint32_t checksumWidth = 5;

    // Indexes of the replies of the read and write chains.
    constexpr uint32_t openReply = 0;
    constexpr uint32_t firstStatus = 1;
    constexpr uint32_t chunkReply = 2;
    constexpr uint32_t chunkStatus = 3;
    constexpr uint32_t closeStatus = 4;
    // Index of the close request.
    constexpr uint32_t closeRequest = 4;

    bool isStatusReply (const SysExMessage& reply)
    {
        return reply == SysExTemplate::get (SysExTemplate::FfsStatus);
    }

    // The index of the reply that matched last.
    uint32_t matchedIndex (const Command& command)
    {
        return command.nextReply - 1;
    }

    void skipUnused (const SysExMessage& reply, uint32_t& pos)
    {
        (void) reply.readUINT16_L7 (pos);
    }

    std::array<uint8_t, handleWidth> readHandle (const SysExMessage& reply)
    {
        uint32_t pos = reply.getDataStart();
        std::array<uint8_t, handleWidth> handle {};
        reply.readDATA (pos, handleWidth, handle.data());
        return handle;
    }

    // Skips to the close request: the close's answer then ends the run.
    void skipToClose (Command& command)
    {
        command.sent = closeRequest;
        command.nextReply = closeStatus;
    }
}

bool TN::checkFsRespondence (const SysExMessage& reply, Command& command, int32_t* code)
{
    if (! isStatusReply (reply))
        return false;

    const FsRespondence status (reply);
    const int32_t value = status.getCode();
    if (value != 0)
    {
        debugLog ("ERROR in command : %s - %s", command.name.c_str(), status.getMessage().c_str());
        if (code != nullptr)
            *code = value;
        else
            ReplyReading::failRun (command);
    }
    else if (code != nullptr)
    {
        *code = 0;
    }
    return true;
}

bool TN::filesystemCommandReceived (Command& command, bool isReply)
{
    return ReplyReading::handleReply (command, isReply, [&] (const SysExMessage& reply) { return handleFileSystemReply (command, reply); });
}

FsInfo TN::getFsInfo() const
{
    const std::scoped_lock lock (fsInfoMutex);
    return fsInfo;
}

bool TN::handleFileSystemReply (Command& command, const SysExMessage& reply)
{
    if (command.key == CommandKey::FfsWrite)
        return handleFileWrite (command, reply);
    if (command.key == CommandKey::FfsRead)
        return handleFileRead (command, reply);

    if (checkFsRespondence (reply, command))
        return true;

    const bool processing = command.state.load() == CommandState::Processing;
    uint32_t pos = reply.getDataStart();

    switch (command.key)
    {
        case CommandKey::FfsInfoRead:
        {
            if (! processing)
                break;
            skipUnused (reply, pos);
            std::array<uint16_t, 4> values {};
            for (const size_t index : { 2, 0, 1, 3 })
                values[index] = reply.readUINT16_L7 (pos);
            const std::scoped_lock lock (fsInfoMutex);
            fsInfo.infoValues = values;
            break;
        }

        case CommandKey::FfsGetDescriptor:
        {
            if (! processing)
                break;
            skipUnused (reply, pos);
            uint8_t unused[4];
            reply.readDATA (pos, sizeof unused, unused);
            std::array<uint32_t, 3> values {};
            for (auto& value : values)
                value = reply.readUINT32_L7 (pos);
            const std::scoped_lock lock (fsInfoMutex);
            fsInfo.descriptorValues = values;
            break;
        }

        case CommandKey::FfsSpace:
        {
            skipUnused (reply, pos);
            const auto total = reply.readUINT32_L7 (pos);
            const auto free = reply.readUINT32_L7 (pos);
            const std::scoped_lock lock (fsInfoMutex);
            fsInfo.totalSpace = total;
            fsInfo.freeSpace = free;
            break;
        }

        case CommandKey::FfsFind:
        {
            if (! processing)
                break;
            pos += 6; // bytes 8..13
            const auto name = reply.readSTRING (pos, FileSystemRequests::nameWidth);
            pos += 2; // bytes 27..28
            const auto size = reply.readUINT32_L7 (pos);
            command.transferText = name;
            command.transferSize = size;
            break;
        }

        default:
            break;
    }
    return true;
}

bool TN::handleFileRead (Command& command, const SysExMessage& reply)
{
    if (checkFsRespondence (reply, command))
    {
        // An empty file has no chunk to read: from the open's status straight to the close.
        if (matchedIndex (command) == firstStatus && command.transferSize == 0
            && command.state.load() == CommandState::Processing)
            skipToClose (command);
        return true;
    }

    if (command.state.load() != CommandState::Processing)
        return true;

    if (matchedIndex (command) == openReply)
    {
        if (command.transferSize > config.maxDeviceFileSize)
        {
            debugLog ("ERROR in command : %s - the file's size %u is above the limit %u", command.name.c_str(),
                      static_cast<unsigned> (command.transferSize), static_cast<unsigned> (config.maxDeviceFileSize));
            ReplyReading::failRun (command);
            return true;
        }

        // Every later read carries the handle and the chunk length, the close the handle.
        const auto handle = readHandle (reply);
        command.transferBytes = handle;
        command.request = CommandRequest();
        std::vector<uint8_t> readArguments (handle.begin(), handle.end());
        appendUINT32_L7 (readArguments, FileSystemRequests::chunkSize);
        std::copy (readArguments.begin(), readArguments.end(), command.request.params.begin());
        return true;
    }

    if (command.sent < 2)
    {
        ReplyReading::failRun (command); // a data reply out of its place in the chain
        return true;
    }

    uint32_t pos = reply.getDataStart();
    if (! command.transferFlag)
    {
        // The chunk's header: its length is not needed.
        skipUnused (reply, pos);
        (void) reply.readUINT32_L7 (pos);
        command.transferFlag = true;
    }
    else
    {
        skipUnused (reply, pos);
        const auto chunk = ReplyReading::unpackRest (reply, pos, checksumWidth);
        const uint64_t received = uint64_t { command.transferDone } + chunk.getSize();
        if (chunk.getSize() == 0 || received > command.transferSize)
        {
            debugLog ("ERROR in command : %s - a chunk of %u bytes after %u of %u", command.name.c_str(),
                      static_cast<unsigned> (chunk.getSize()), static_cast<unsigned> (command.transferDone),
                      static_cast<unsigned> (command.transferSize));
            ReplyReading::failRun (command);
            return true;
        }

        command.transferData.append (chunk.getData(), chunk.getSize());
        command.transferDone = static_cast<uint32_t> (received);
        command.transferFlag = false;
        // The next request: another read while bytes are missing, else the continue that ends it.
        command.sent -= command.transferDone < command.transferSize ? 2 : 1;
    }
    // The next reply expected is a data reply again.
    command.nextReply = chunkReply;
    return true;
}

bool TN::handleFileWrite (Command& command, const SysExMessage& reply)
{
    const auto release = [&command] { command.request.dataBlock.reset(); };

    // Stopped after a refusal: the close has been answered, the run fails.
    if (command.transferFlag)
    {
        release();
        ReplyReading::failRun (command);
        return true;
    }

    const auto& block = command.request.dataBlock;
    const uint64_t blockSize = block != nullptr ? block->getSize() : 0;

    int32_t code = 0;
    if (checkFsRespondence (reply, command, &code))
    {
        if (code != 0)
        {
            if (code == tooManyFilesCode)
                callAsync ([] (TonvaraDeviceDelegate*& listener) { listener->fileSystemError (FileSystemError::tooManyFiles); });

            release();
            if (matchedIndex (command) == closeStatus || command.state.load() != CommandState::Processing)
            {
                ReplyReading::failRun (command);
                return true;
            }
            // Close the file first (a refused open closes no handle the pedal knows); the close's
            // answer then fails the run.
            command.transferFlag = true;
            command.request.data.assign (command.transferBytes.begin(), command.transferBytes.end());
            skipToClose (command);
            return true;
        }

        if (command.state.load() != CommandState::Processing)
        {
            release();
            return true;
        }

        const bool allWritten = command.transferDone > blockSize;
        if (matchedIndex (command) == chunkStatus && ! allWritten && command.sent >= 2)
        {
            // The chunk built at the last data reply goes out next.
            command.nextReply = chunkReply;
            command.sent -= 2;
        }
        else if (matchedIndex (command) == firstStatus && allWritten)
        {
            // Nothing to write: the close, which carries the handle.
            command.request.data.assign (command.transferBytes.begin(), command.transferBytes.end());
            skipToClose (command);
        }
        return true;
    }

    if (command.state.load() != CommandState::Processing)
        return true;

    if (block == nullptr || blockSize > config.maxDeviceFileSize)
    {
        debugLog ("ERROR in command : %s - no data to write, or more than the limit %u", command.name.c_str(),
                  static_cast<unsigned> (config.maxDeviceFileSize));
        release();
        ReplyReading::failRun (command);
        return true;
    }

    if (matchedIndex (command) == openReply)
        command.transferBytes = readHandle (reply);

    const uint64_t written = command.transferDone;
    if (written >= blockSize)
    {
        // Past the size: every chunk has been answered.
        command.transferDone = static_cast<uint32_t> (written + 1);
        return true;
    }

    const auto n = static_cast<uint32_t> (std::min<uint64_t> (blockSize - written, FileSystemRequests::chunkSize));
    juce::MemoryBlock packed;
    uint32_t crc = 0;
    pack7BitWithCrc (static_cast<const uint8_t*> (block->getData()) + written, n, packed, crc);

    auto& data = command.request.data;
    data.assign (command.transferBytes.begin(), command.transferBytes.end());
    appendUINT32_L7 (data, n);
    const auto* packedBytes = static_cast<const uint8_t*> (packed.getData());
    data.insert (data.end(), packedBytes, packedBytes + packed.getSize());
    appendUINT32_L7 (data, crc);
    command.transferDone = static_cast<uint32_t> (written + n);
    return true;
}

juce::MemoryBlock TN::readDeviceFile (const std::string& name)
{
    const auto found = executeAndWait (withDefaultTimeout (FileSystemRequests::find (name)));
    if (found->transferText.empty() || ! isSafeFileName (found->transferText, FileSystemRequests::longestName))
    {
        const std::string text = "ERROR reading file : " + name + " - not found";
        reportError (text);
        throw std::runtime_error (text);
    }
    if (found->transferSize > config.maxDeviceFileSize)
    {
        const std::string text = "ERROR reading file : " + name + " - too large (" + std::to_string (found->transferSize) + " bytes)";
        reportError (text);
        throw std::runtime_error (text);
    }

    const auto read = executeAndWait (withDefaultTimeout (FileSystemRequests::read (found->transferText, found->transferSize)));
    if (read->transferDone != found->transferSize || read->transferData.getSize() != found->transferSize)
    {
        const std::string text = "ERROR reading file : " + name + " - incomplete";
        reportError (text);
        throw std::runtime_error (text);
    }
    return read->transferData;
}

void TN::writeDeviceFile (const std::string& name, std::shared_ptr<const juce::MemoryBlock> data)
{
    executeAndWait (withDefaultTimeout (FileSystemRequests::write (name, std::move (data))));
}
