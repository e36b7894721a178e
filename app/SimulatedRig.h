#pragma once

#include "app/LocalFixtureServer.h"
#include "link/InMemoryMidiBackend.h"
#include "sim/CompletePedal.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

// What the application runs against with --simulated-pedal: a whole simulated pedal plugged into
// MIDI ports in memory, and the local fixture download server with a small set of server lists.
// For the run, the server address setting names the fixture server; the setting the user had is
// put back when the rig goes.
class SimulatedRig
{
public:
    SimulatedRig();
    ~SimulatedRig();

    std::shared_ptr<InMemoryMidiBackend> getPorts() const { return ports; }
    bool isServing() const { return server != nullptr && server->isRunning(); }
    std::string serverAddress() const { return server != nullptr ? server->address() : std::string(); }

    // Writes the lists the server connection reads into the served folder.
    static void writeServerLists (const juce::File& root, uint32_t modelId, const juce::String& modelName);

private:
    juce::File folder;
    std::unique_ptr<LocalFixtureServer> server;
    std::shared_ptr<InMemoryMidiBackend> ports;
    std::unique_ptr<CompletePedal> pedal;
    juce::String previousAddress;
    bool hadAddress = false;

    SimulatedRig (const SimulatedRig&) = delete;
    SimulatedRig& operator= (const SimulatedRig&) = delete;
};
