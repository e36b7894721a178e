#pragma once

#include <juce_graphics/juce_graphics.h>

// The navigation bar's and the About box's pictures, drawn in code at their pixel sizes (shown at
// half size) and kept in the toolkit's image cache; message thread only.
namespace NavBarImages
{
    enum class State { normal, over, down, disabled };
    enum class Tab { effect, patch, editor, news };

    // 144 x 144: a page tab's face, its icon over its caption.
    juce::Image tabFace (Tab tab, const juce::String& caption, State state);
    // 28 x 28.
    juce::Image ejectButton (State state);
    juce::Image reloadButton (State state);
    // 160 x 38: the emulation button, with its caption.
    juce::Image emulationButton (const juce::String& caption, State state);
    // 60 x 40: whether the download server is reachable.
    juce::Image serverIcon (bool online);
    // 196 x 196: the bar's background tile.
    juce::Image backgroundTile();
    // 234 x 34: the product logo.
    juce::Image logo();
    // 1400 x 800: the About box's picture.
    juce::Image aboutPicture();
}
