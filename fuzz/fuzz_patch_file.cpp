// ".kptc" files dropped in or downloaded: loading must refuse what is not a patch image and leave
// the record alone.
#include "device/PatchFile.h"

#include <cstdlib>

namespace
{
    struct ScratchFile
    {
        ~ScratchFile() { file.deleteFile(); }
        const juce::File file = juce::File::createTempFile (".kptc");
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const ScratchFile scratch;
    const auto& file = scratch.file;
    if (! file.replaceWithData (data, size) && size > 0)
        return 0;

    DevicePatch patch;
    patch.name = "Before";
    if (! loadPatchFile (file, patch, PatchTextLanguage::English) && (patch.name != "Before" || patch.image != nullptr))
        std::abort();
    return 0;
}
