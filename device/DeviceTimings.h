#pragma once

#include "link/LinkTimings.h"

// Every fixed delay of the device connection, under its own name, with the command engine's
// timings beside them. The defaults are the product's values; tests hand shorter ones in.
struct DeviceTimings
{
    LinkTimings link;
    // From the end of one presence poll to the next.
    int presencePollMs = 2000;
    // From noticing a pedal to opening its ports, so that it has finished starting up.
    int connectDelayMs = 5000;
};
