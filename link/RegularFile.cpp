#include "link/RegularFile.h"

#include <cstdio>
#include <sys/stat.h>

namespace
{
    // juce::TemporaryFile's name for a hidden sibling: "." + name + "_temp" + hex, made unique by a
    // counter ("2", or "_2" after a digit).
    constexpr const char* temporaryMark = "_temp";
}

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

bool isTemporarySiblingOf (const juce::File& candidate, const juce::File& file)
{
    if (candidate.getParentDirectory() != file.getParentDirectory())
        return false;
    const auto prefix = "." + file.getFileNameWithoutExtension() + temporaryMark;
    const auto suffix = file.getFileExtension();
    const auto name = candidate.getFileName();
    if (name.length() <= prefix.length() + suffix.length() || ! name.startsWith (prefix) || ! name.endsWith (suffix))
        return false;
    const auto middle = name.substring (prefix.length(), name.length() - suffix.length());
    return middle[0] != '_' && middle.containsOnly ("0123456789abcdef_");
}

void removeTemporarySiblings (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        return;
    const auto pattern = "." + file.getFileNameWithoutExtension() + temporaryMark + "*" + file.getFileExtension();
    for (const auto& candidate : folder.findChildFiles (juce::File::findFiles, false, pattern, juce::File::FollowSymlinks::no))
    {
        struct stat info {};
        const bool plainFile = ::lstat (candidate.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
        if (plainFile && isTemporarySiblingOf (candidate, file))
            candidate.deleteFile();
    }
}
