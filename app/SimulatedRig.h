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

    // What the pedal holds now, read through its own locked accessors: the model, the effect slots
    // a patch may use, the selected patch, whether the tuner is on, the edit buffer (per slot its
    // effect id, 0 empty and 1 the second half of a two-slot effect, and on/off; per effect its id,
    // first slot, slot count and parameter values) and each stored patch's chain of effect ids.
    // An image the pedal holds that is not a patch image shows as null.
    juce::var describePedal() const { return describePedal (*pedal, content); }
    static juce::var describePedal (const CompletePedal& pedal, const sim::PedalContent& content);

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
