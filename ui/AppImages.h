#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <initializer_list>

// The interface images of the shell, drawn in code at their pixel sizes (they are shown at half
// size, like every interface image) and kept in the toolkit's image cache.
namespace AppImages
{
    enum class Id
    {
        tickOn,       // 32 x 32: ticked box of a toggle button
        tickOff,      // 32 x 32: empty box of a toggle button
        star,         // 32 x 32: the favourites column of a table header
        device,       // 198 x 198: the pedal in the "No Device Found" notice
        knob,         // 108 x 108: rotary knob
        knobBipolar   // 108 x 108: rotary knob with a centre mark
    };

    // The image, made on first use and cached; message thread only.
    juce::Image get (Id id);

    // The pixel size that each image has.
    juce::Rectangle<int> sizeOf (Id id);

    // The image cached under the key, else a transparent image of that size drawn by draw and
    // cached; message thread only. Every folder's pictures drawn in code are kept this way.
    juce::Image cached (juce::int64 key, juce::Rectangle<int> size, const std::function<void (juce::Graphics&)>& draw);

    // A closed outline through the corners, in order.
    juce::Path polygon (std::initializer_list<juce::Point<float>> corners);
}
