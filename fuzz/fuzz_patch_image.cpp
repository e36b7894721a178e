// Patch images from the pedal, from files and from downloads: parsing must never read outside the
// image, and whatever parses must survive having its texts written back.
#include "device/PatchImage.h"

#include <cstdlib>

namespace
{
    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    void parseAndWriteBack (const uint8_t* data, size_t size, PatchTextLanguage language)
    {
        DevicePatch patch;
        patch.modules.resize (3); // a record that held a longer patch before
        if (! parsePatchImage (data, size, patch, language))
        {
            check (patch.image == nullptr && patch.modules.size() == 3);
            return;
        }

        check (patch.image != nullptr && patch.image->getSize() <= size);
        check (patch.effectIds.size() == patch.moduleCount);
        check (patch.modules.size() <= patch.moduleCount || patch.modules.size() == 3);

        patch.name = "Fuzzed";
        patch.comment += " and more";
        check (patch.writeTextsToImage (language));

        DevicePatch reread;
        check (parsePatchImage (*patch.image, reread, language));
        check (reread.name == "Fuzzed" && reread.effectIds == patch.effectIds);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    parseAndWriteBack (data, size, PatchTextLanguage::English);
    parseAndWriteBack (data, size, PatchTextLanguage::Japanese);

    juce::MemoryBlock image (data, size);
    replaceTextChunk (image, PatchImageFormat::englishTextTag, "replaced");
    return 0;
}
