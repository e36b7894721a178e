// Downloaded zip archives: whatever the bytes, the unpacker writes only below its destination (a
// file, or a folder for archives of several entries) and fails with a clear error otherwise.
#include "online/ArchiveUnpacker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace
{
    // A folder of this run's own, removed when the run ends.
    struct Scratch
    {
        Scratch() { root.createDirectory(); }
        ~Scratch() { root.deleteRecursively(); }

        const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("tonvara-fuzz-archive", {}, false);
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const Scratch scratch;
    const auto& root = scratch.root;
    const auto destination = root.getChildFile ("out");
    destination.deleteRecursively();
    destination.createDirectory();

    ArchiveUnpacker::Limits limits;
    limits.maxEntries = 64;
    limits.maxEntryBytes = 1 << 20;
    limits.maxTotalBytes = 4 << 20;

    // Even sizes unpack into the folder, odd ones onto one file in it.
    const auto target = size % 2 == 0 ? destination : destination.getChildFile ("MODULE_1.kf2");
    juce::MemoryInputStream archive (data, size, false);
    try
    {
        const auto files = ArchiveUnpacker::unpack (archive, "http://fuzz/a.zip", target.getFullPathName().toStdString(), limits);
        for (const auto& file : files)
            if (file.getParentDirectory() != destination)
                std::abort();
    }
    catch (const std::runtime_error&)
    {
    }

    // Nothing appears beside the destination folder.
    if (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) != 1)
        std::abort();
    return 0;
}
