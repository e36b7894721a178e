#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// The pictures of the simulated content, drawn in code: an effect module's picture (a BMP in which
// black is what shows) and a pedal model's picture (a JPEG, as the server keeps them).
namespace sim
{
    // A stomp box seen from above: its outline, one knob per parameter (at most six, in two rows) and
    // the foot switch; modules that take two slots are drawn twice as wide. The pattern of the
    // outline varies with the effect id, so that modules look apart.
    juce::MemoryBlock modulePicture (uint32_t effectId, int knobs, bool twoSlots);

    // A pedal board of the given number of foot switches, in the model's colour.
    juce::MemoryBlock modelPicture (uint32_t colour, int footSwitches);
}
