#include "link/RegularFile.h"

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
