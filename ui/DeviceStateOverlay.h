#pragma once

#include "device/DeviceState.h"

#include <juce_graphics/juce_graphics.h>

// The device-state notice that a page draws in place of its content ("No Device Found" and the
// other states); nothing for the states in which the page shows its content.
void drawDeviceStateOverlay (juce::Graphics&, int width, int height, DeviceState state);

namespace DeviceStateOverlay
{
    // Where the notice's texts start: the notice is 720 wide, centred, with the texts 120 to the
    // right of its left edge.
    int noticeLeft (int width);
    int textLeft (int width);
}
