#include "device/PatchFile.h"

#include "device/PatchImage.h"
#include "link/RegularFile.h"

bool loadPatchFile (const juce::File& file, DevicePatch& patch, PatchTextLanguage language)
{
    // Opening a FIFO named like a patch file would wait for a writer.
    if (! isRegularFile (file))
        return false;
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;

    // Read one byte past the limit, so a file that grew after it was opened is refused as well.
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        const auto read = out.writeFromInputStream (stream, PatchFile::maxFileSize + 1);
        if (read <= 0 || read > PatchFile::maxFileSize)
            return false;
    }

    return parsePatchImage (bytes, patch, language);
}

bool savePatchFile (const juce::File& file, const DevicePatch& patch)
{
    if (patch.image == nullptr || patch.image->isEmpty())
        return false;

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    if (! temporary.getFile().replaceWithData (patch.image->getData(), patch.image->getSize()))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
