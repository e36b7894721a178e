#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours of the Patch Pool and the Patch page.
namespace PatchPoolColours
{
    inline const juce::Colour itemText (169, 169, 169);             // a patch that fits, a group
    inline const juce::Colour incompatibleItemText (20, 20, 20);    // a patch the pedal does not accept
    inline const juce::Colour dropIndicator (246, 171, 109);
    inline const juce::Colour pageButton (56, 66, 79);              // "Backup All", "Restore All"
    inline const juce::Colour pageButtonText (230, 238, 240);
    inline const juce::Colour arrow (213, 225, 228);                // the arrows beside the buttons
}
