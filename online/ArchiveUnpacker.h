#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// Writes the entries of a downloaded zip archive to the computer.
//
// An entry's name is cut after its last "/" or "\", so an entry never reaches outside the
// destination; entries that are empty, or whose name is not a safe file name (a leading dot, control
// characters...), are skipped. An archive of one entry is written to the destination itself, or into
// it when the destination is an existing folder; an archive of several entries needs an existing
// folder. Each file is written to a temporary sibling and renamed over the target, so a failure
// never leaves a half-written file.
class ArchiveUnpacker
{
public:
    struct Limits
    {
        int maxEntries = 4096;
        int64_t maxEntryBytes = int64_t { 32 } << 20;   // uncompressed, per entry
        int64_t maxTotalBytes = int64_t { 128 } << 20;  // uncompressed, all entries together
    };

    static constexpr int copyBufferBytes = 32768;

    // The files written, in archive order. The archive stream must be seekable; source names the
    // archive (its address) in the failure texts. Throws std::runtime_error with the text of the
    // failure; files already written stay.
    static juce::Array<juce::File> unpack (juce::InputStream& archive, const std::string& source,
                                           std::string destination, const Limits& limits);

    // The part of a stored entry name after its last "/" or "\".
    static std::string entryFileName (const juce::String& storedName);
};
