#include "device/PatchFile.h"

#include "device/PatchImage.h"
#include "link/RegularFile.h"

bool loadPatchFile (const juce::File& file, DevicePatch& patch, PatchTextLanguage language)
{
    const auto bytes = readRegularFile (file, PatchFile::maxFileSize);
    if (! bytes.has_value())
        return false;

    return parsePatchImage (*bytes, patch, language);
}

bool savePatchFile (const juce::File& file, const DevicePatch& patch)
{
    if (patch.image == nullptr || patch.image->isEmpty())
        return false;

    return replaceFileContent (file, patch.image->getData(), patch.image->getSize());
}
