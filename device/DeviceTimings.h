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
    // The longest a disconnect waits for the queued requests to be sent.
    int queueDrainWaitMs = 10000;
    // The connect handshake looks every effectLoadPollMs whether the installed effects' files have
    // loaded, for at most effectLoadWaitMs; an effect still loading then counts as not loaded.
    int effectLoadPollMs = 50;
    int effectLoadWaitMs = 30000;
    // An effect-list job looks every effectJobPollMs whether the one before it has ended, for at
    // most effectJobWaitMs; it then fails.
    int effectJobPollMs = 50;
    int effectJobWaitMs = 600000;
    // On a TMX-4 the handshake looks this often whether the emulation data's download has ended.
    int emulationPollMs = 50;
    // The longest the factory reset and the emulation change wait for the pedal's completion report.
    int completionWaitMs = 40000;
    // How often such a wait looks whether it was cancelled.
    int completionPollMs = 50;
};
