#pragma once

#include <juce_core/juce_core.h>

// The command line of the application.
//   --simulated-pedal     run against the simulated pedal on in-memory ports and the local fixture
//                         download server, instead of the real MIDI ports and server
//   --screenshot=FILE     once the window is shown (and, with the simulated pedal, connected),
//                         write a PNG picture of it to FILE and quit
//   --debug-log           write the diagnostic lines (otherwise discarded) to standard error
struct LaunchOptions
{
    bool simulatedPedal = false;
    bool debugLog = false;
    juce::File screenshot;

    static LaunchOptions parse (const juce::String& commandLine);
};
