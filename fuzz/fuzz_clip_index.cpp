// "Clips.db" as the clipboard finds it on disk: any bytes either read as a "root" tree or are
// refused; a tree that reads names its rows only through checked file names.
#include "editor/ClipboardComponent.h"
#include "online/SafeFileName.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto tree = ClipboardComponent::readIndex (data, size);
    if (! tree.has_value())
        return 0;
    if (! tree->hasType ("root"))
        std::abort();

    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("clip-index-fuzz");
    for (int i = 0; i < tree->getNumChildren(); ++i)
        if (const auto file = storedChildFile (folder, tree->getChild (i)["filename"].toString()))
            if (file->getParentDirectory() != folder)
                std::abort();
    return 0;
}
