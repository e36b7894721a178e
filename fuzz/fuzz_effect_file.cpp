// Effect-module files as they come from the server or the pedal: the reader must refuse what is bad
// without reading outside the bytes, and whatever it accepts must give a record whose picture can be
// decoded safely.
#include "link/TextHelpers.h"
#include "online/BmpImage.h"
#include "online/KfxEffect.h"
#include "online/ServerConnection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace
{
    // English or Japanese as the harness asks, so both sets of chunks are read.
    bool english = true;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static ServerConnection connection ({ "http://127.0.0.1:9", juce::File ("/tmp/tonvara-fuzz-effect-file"), {}, nullptr, [] { return english; } });

    english = size % 2 == 0;
    connection.clearErrors();
    const juce::MemoryBlock bytes (data, size);
    KfxEffect effect;
    try
    {
        connection.parseEffectFile (bytes, &effect);
        if (const auto image = effect.picture.getImage())
            (void) image->getPixelAt (image->getWidth() - 1, image->getHeight() - 1);
    }
    catch (const std::runtime_error&)
    {
        return 0;
    }

    // Texts that are shown or stored are valid UTF-8; the picture stays within its limit.
    const auto valid = [] (const std::string& text) { return isValidUtf8 (text.data(), text.size()); };
    bool ok = valid (effect.displayName) && valid (effect.categoryName) && valid (effect.description)
              && effect.picture.size <= BmpImage::maxFileBytes;
    for (const auto& help : effect.paramHelp)
        ok = ok && valid (help.name) && valid (help.explanation);
    if (! ok)
        std::abort();
    return 0;
}
