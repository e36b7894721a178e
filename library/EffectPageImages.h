#pragma once

#include <juce_graphics/juce_graphics.h>

// The pictures of the Effect page, drawn in code at their pixel sizes (shown at half size, like
// every interface image) and kept in the toolkit's image cache.
namespace EffectPageImages
{
    enum class Id
    {
        restore,          // 72 x 72: a cyan circular arrow over a removed module's picture
        starOutline,      // 32 x 32: a module that is not a favourite (ui's star is the filled one)
        loadNormal,       // 254 x 46: the "Load to Device" plate, pointing left
        loadOver,
        loadDown,
        loadDisabled
    };

    // The image, made on first use and cached; message thread only.
    juce::Image get (Id id);

    juce::Rectangle<int> sizeOf (Id id);
}
