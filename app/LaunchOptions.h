#pragma once

#include "sim/SimulatedPedal.h"

#include <juce_core/juce_core.h>

#include <optional>

// The command line of the application.
//   --simulated-pedal[=tmx4]  run against a simulated pedal (the R Series, or the TMX-4) with its
//                             content on in-memory ports and the local fixture download server,
//                             instead of the real MIDI ports and server
//   --newer-versions          with the simulated pedal: the server lists newer application and
//                             firmware versions than the running ones (the update notices show)
//   --page=effect|patch|editor|news
//                             open that page at start
//   --screenshot=FILE         once the window is shown (and, with the simulated pedal, connected),
//                             write a PNG picture of it to FILE and quit
//   --debug-log               write the diagnostic lines (otherwise discarded) to standard error
//   --rig-report=FILE         with the simulated pedal: keep FILE up to date with what the pedal
//                             holds and where the window's named places are (app/RigReport.h), for
//                             tests that drive the window from outside
struct LaunchOptions
{
    enum class Page
    {
        effect,
        patch,
        editor,
        news
    };

    bool simulatedPedal = false;
    SimulatedPedal::Model simulatedModel = SimulatedPedal::Model::vornRSeries;
    bool newerVersions = false;
    std::optional<Page> page;
    bool debugLog = false;
    juce::File screenshot;
    juce::File rigReport;

    static LaunchOptions parse (const juce::String& commandLine);
};
