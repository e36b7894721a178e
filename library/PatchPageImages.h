#pragma once

#include <juce_graphics/juce_graphics.h>

// The arrows beside the Patch page's "Backup All" and "Restore All" buttons, drawn in code at their
// pixel sizes (shown at half size): the way from the patch list through the button into the pool,
// and back.
namespace PatchPageImages
{
    // 38 x 36: down, then right, pointing right.
    juce::Image backupArrowLeft();
    // 40 x 32: right, then up, pointing up.
    juce::Image backupArrowRight();
    // 40 x 32: left, then up, pointing up.
    juce::Image restoreArrowLeft();
    // 38 x 36: down, then left, pointing left.
    juce::Image restoreArrowRight();
}
