/*
 * Builds the requests that find, read, write and delete files on the pedal; nothing is sent here.
 * Find and unlink carry the name as text, while read and write carry it as the open request's
 * data, behind a mode byte. Reading takes the name and size that an earlier find reported.
 */
#include "device/FileSystemRequests.h"

#include "link/Command.h"
#include "link/CommandTable.h"

#include <vector>

namespace
{
    // The open request's data: the mode byte, then the name cut or padded with zeros to its width.
    std::vector<uint8_t> openData (uint8_t mode, const std::string& name)
    {
        std::vector<uint8_t> data (1 + FileSystemRequests::nameWidth, 0);
        data[0] = mode;
        // The result stays 14 bytes: a 5-byte name leaves 8 zeros after it, and a 14-byte name
        // loses its last byte.
        for (size_t i = 0; i < name.size() && i < FileSystemRequests::nameWidth; ++i)
            data[1 + i] = static_cast<uint8_t> (name[i]);
        return data;
    }
}

namespace FileSystemRequests
{
    CommandRequest find (const std::string& name)
    {
        CommandRequest request;
        request.code = CommandKey::FfsFind;
        request.text = name.substr (0, nameWidth);
        return request;
    }

    CommandRequest read (const std::string& foundName, uint32_t size)
    {
        CommandRequest request;
        request.code = CommandKey::FfsRead;
        request.data = openData (readMode, foundName);
        request.value = size;
        request.timeoutPerExchange = true; // a long file takes many exchanges
        request.prepare = [] (Command& command) { command.request = CommandRequest(); };
        return request;
    }

    CommandRequest write (const std::string& name, std::shared_ptr<const juce::MemoryBlock> block)
    {
        CommandRequest request;
        request.code = CommandKey::FfsWrite;
        request.data = openData (writeMode, name);
        request.dataBlock = block;
        request.timeoutPerExchange = true;
        request.prepare = [block] (Command& command)
        {
            // The reset comes first, since it would otherwise clear the block set on the next
            // line. The capture by value keeps the block alive for as long as this function object
            // exists.
            command.request = CommandRequest();
            command.request.dataBlock = block;
        };
        return request;
    }

    CommandRequest unlink (const std::string& name)
    {
        CommandRequest request;
        request.code = CommandKey::FfsUnlink;
        request.text = name.substr (0, nameWidth);
        return request;
    }
}
