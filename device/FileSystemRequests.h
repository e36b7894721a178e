#pragma once

#include "link/CommandRequest.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The requests of the pedal's file-system commands, and the figures of its transfers.
namespace FileSystemRequests
{
    // File names on the pedal are at most 13 bytes.
    constexpr size_t nameWidth = 13;
    // The longest name the pedal reports (its effect list's fields are 14 bytes).
    constexpr size_t longestName = 14;
    // Bytes per read or write chunk.
    constexpr uint32_t chunkSize = 760;
    // The open request's mode byte.
    constexpr uint8_t readMode = 2;
    constexpr uint8_t writeMode = 1;

    // "FFS Find": the run's transferText is the name found (empty when none), transferSize its size.
    CommandRequest find (const std::string& name);
    // "FFS Read" of a file that "FFS Find" found: the run's transferData holds its bytes. Reads and
    // writes take their time-out per exchange, so that a file of any size can be moved.
    CommandRequest read (const std::string& foundName, uint32_t size);
    // "FFS Write": writes the block in chunks; the request and the command share the block, which
    // is released with the last of them.
    CommandRequest write (const std::string& name, std::shared_ptr<const juce::MemoryBlock> data);
    // "FFS Unlink".
    CommandRequest unlink (const std::string& name);
}
