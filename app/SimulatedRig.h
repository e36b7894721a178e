#pragma once

#include "link/InMemoryMidiBackend.h"
#include "sim/CompletePedal.h"
#include "sim/FixtureServerProcess.h"
#include "sim/SimulatedContent.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

// What the application runs against with --simulated-pedal: a whole simulated pedal of the chosen
// model with its content (sim/SimulatedContent.h) plugged into MIDI ports in memory, and the local
// fixture download server serving what the maker's server would offer for it. For the run, the
// server address and the news page settings name the fixture server; the setting the user had is put back when the
// rig goes.
class SimulatedRig
{
public:
    struct Options
    {
        SimulatedPedal::Model model = SimulatedPedal::Model::vornRSeries;
        bool newerVersions = false;  // the server lists newer application and firmware versions
    };

    SimulatedRig() : SimulatedRig (Options {}) {}
    explicit SimulatedRig (Options options);
    ~SimulatedRig();

    std::shared_ptr<InMemoryMidiBackend> getPorts() const { return ports; }
    const sim::PedalContent& getContent() const { return content; }
    bool isServing() const { return server != nullptr && server->isRunning() && served; }
    std::string serverAddress() const { return server != nullptr ? server->address() : std::string(); }

private:
    const sim::PedalContent content;
    juce::File folder;
    std::unique_ptr<FixtureServerProcess> server;
    bool served = false;
    std::shared_ptr<InMemoryMidiBackend> ports;
    std::unique_ptr<CompletePedal> pedal;
    // The settings the run points at the fixture server, with what the user had.
    struct SavedSetting
    {
        juce::String key;
        bool had = false;
        juce::String value;
    };
    std::vector<SavedSetting> savedSettings;

    SimulatedRig (const SimulatedRig&) = delete;
    SimulatedRig& operator= (const SimulatedRig&) = delete;
};
