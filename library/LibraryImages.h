#pragma once

#include <juce_graphics/juce_graphics.h>

// The pictures of the patch list and its dialogs, drawn in code at their pixel sizes (shown at
// half size) and kept in the toolkit's image cache.
namespace LibraryImages
{
    enum class Triangle { up, down };
    enum class ButtonState { normal, over, pressed, disabled };

    // 32 x 32: an orange diamond with a dark exclamation mark.
    juce::Image warningSign();
    // 20 x 12: a small triangle in the colour of the button state.
    juce::Image triangle (Triangle direction, ButtonState state);
    // 70 x 50: a right-pointing light-grey arrow.
    juce::Image saveArrow();
}
