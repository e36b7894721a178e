#include "link/RegularFile.h"

#include <cstdio>
#include <sys/stat.h>

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, int64_t maxSize)
{
    // Opening a FIFO would wait for a writer.
    if (! isRegularFile (file))
        return std::nullopt;
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return std::nullopt;

    // One byte past the limit, so a file that grew after it was opened is refused as well.
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        const auto read = out.writeFromInputStream (stream, maxSize + 1);
        if (read <= 0 || read > maxSize)
            return std::nullopt;
    }
    return bytes;
}

bool replaceFileContent (const juce::File& file, const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (data, size))
            return false;
        // flush also syncs; a write that took fewer bytes than it was given leaves no error status.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    if (temporary.getFile().getSize() != static_cast<juce::int64> (size))
        return false;
    // One rename, nothing else: juce::File's moves fall back to copying, and TemporaryFile's
    // overwrite retries with sleeps.
    return std::rename (temporary.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0;
}
