#pragma once

#include "link/SysExMessage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SimulatedPedal;

// The simulated pedal's file system: a small store of named files, its free space and a limit on the
// number of files, answering the file-system commands as the pedal does. Files move in chunks of at
// most 760 bytes, 7-bit packed with their CRC-32.
//
// Data replies are 52 00 6E 60 04 x 00 00 and a tail (x is 0x20 for the answer to an open). Their
// tails: InfoRead, GetDescriptor, Space, a chunk's header and the chunk itself begin with a 2-byte
// 7-bit number (the tail's remaining length, which the host does not use); Find answers six bytes,
// the 13-byte name, two bytes and the size (UINT32_L7); an open answers the 5-byte handle.
//
// A transcript records every exchange as "<request> -> <answer>", e.g. "read -> header" and
// "continue -> chunk 760".
class PedalFileSystem
{
public:
    static constexpr int32_t statusNotFound = -6;
    static constexpr int32_t statusNoSpace = -4;
    static constexpr int32_t statusBadParameter = -2;
    static constexpr int32_t statusBadChecksum = -100;
    static constexpr uint32_t chunkSize = 760;

    PedalFileSystem() = default;
    PedalFileSystem (const PedalFileSystem&) = delete;
    PedalFileSystem& operator= (const PedalFileSystem&) = delete;

    // Registers the file-system exchanges with the pedal. The file system must outlive it.
    void attach (SimulatedPedal& pedal);

    void addFile (const std::string& name, std::vector<uint8_t> content);
    std::optional<std::vector<uint8_t>> getFile (const std::string& name) const;
    std::vector<std::string> getFileNames() const;

    void setTotalSpace (uint32_t bytes);
    uint32_t getFreeSpace() const;
    // Opening a new file for writing while this many files exist answers -4.
    void setFileCountLimit (size_t count);
    void setInfoValues (std::vector<uint16_t> values);       // four values, in the order the host stores them
    void setDescriptorValues (std::vector<uint32_t> values); // three values
    // The next answer to the named request ("find", "open", "read", "write", "close", "continue",
    // "unlink") is this status code instead, once; with after, that many such requests are answered
    // as usual first.
    void refuseNext (const std::string& request, int32_t code, int after = 0);
    // Reads announce this size in "FFS Find" instead of the file's own.
    void announceSize (std::optional<uint32_t> size);

    std::vector<std::string> getTranscript() const;
    void clearTranscript();
    // Files opened and not closed.
    size_t getOpenHandleCount() const;

    // The pedal's messages, for tests that script the pedal by hand.
    static juce::MidiMessage status (int32_t code);
    static juce::MidiMessage data (const std::vector<uint8_t>& tail, bool answersOpen = false);

private:
    struct OpenFile
    {
        std::string name;
        bool writing = false;
        size_t offset = 0;
        std::vector<uint8_t> written;
    };

    // What the next "continue" answers.
    enum class Pending
    {
        status,
        chunk
    };

    using Replies = std::vector<juce::MidiMessage>;

    Replies answer (const std::string& request, const SysExMessage& message);
    Replies handleFind (const SysExMessage& message);
    Replies handleOpen (const SysExMessage& message);
    Replies handleRead (const SysExMessage& message);
    Replies handleWrite (const SysExMessage& message);
    Replies handleClose (const SysExMessage& message);
    Replies handleContinue();
    Replies handleUnlink (const SysExMessage& message);
    Replies statusReply (const std::string& request, int32_t code);
    void log (const std::string& request, const std::string& result);
    uint32_t usedSpace() const;

    mutable std::mutex mutex;
    std::map<std::string, std::vector<uint8_t>> files;
    std::map<uint32_t, OpenFile> handles;
    uint32_t nextHandle = 0x1234;
    uint32_t totalSpace = 1u << 20;
    size_t fileCountLimit = 64;
    std::vector<uint16_t> infoValues { 1, 2, 3, 4 };
    std::vector<uint32_t> descriptorValues { 5, 6, 7 };
    struct Refusal
    {
        int32_t code = 0;
        int after = 0;
    };
    std::map<std::string, Refusal> refusals;
    std::optional<uint32_t> announcedSize;
    Pending pending = Pending::status;
    uint32_t pendingHandle = 0;
    size_t pendingLength = 0;
    std::vector<std::string> transcript;
};
