#pragma once

// A device model and a whole simulated pedal loaded with one model's simulated content (sim/), with
// a server connection of its own that lists the content's modules, their files in its data folder,
// so that nothing is downloaded (header only: the binaries that use it link the device, online and
// sim libraries).

#include "device/TN.h"
#include "link/TextHelpers.h"
#include "online/ServerConnection.h"
#include "sim/CompletePedal.h"
#include "sim/ServerListJson.h"
#include "sim/SimulatedContent.h"
#include "sim/SimulatedServerContent.h"
#include "support/ConnectRig.h"
#include "support/TemporaryFolder.h"

#include <memory>
#include <string>

namespace testing_support
{
    struct ContentRig
    {
        explicit ContentRig (SimulatedPedal::Model model, DeviceTimings timings = connectTimings())
            : content (sim::PedalContent::of (model)),
              server (std::make_unique<ServerConnection> (ConnectRig::serverConfig (folder.getChildFile ("data"), store))),
              pedal (ports, SimulatedPedal::Settings { .model = model })
        {
            content.installOn (pedal);
            listed = listContent();

            TNConfig config;
            config.ports = ports;
            config.timings = timings;
            config.effectStore = &store;
            config.server = server.get();
            config.isEnglish = [] { return true; };
            device = std::make_unique<TN> (std::move (config));
            pedal.plug();
        }

        ~ContentRig()
        {
            device.reset();
            server.reset();
        }

        ContentRig (const ContentRig&) = delete;
        ContentRig& operator= (const ContentRig&) = delete;

        // Every module's file in the data folder, the effect list read, and the emulation list with
        // each model's data and initial patches in the cache (the server cannot be reached, so the
        // connect reads them from there).
        bool listContent()
        {
            bool ok = true;
            for (const auto& module : content.modules)
            {
                const auto path = server->getEffectFilePath (module.baseName, versionToNumber (juce::String (module.version)));
                const auto file = module.file();
                ok = juce::File (juce::String (path)).replaceWithData (file.getData(), file.getSize()) && ok;
            }
            server->processServerInfo (juce::String (sim::effectListOf (content)), false);

            std::vector<sim::EmulationEntry> emulations;
            const auto& cache = server->getCache();
            for (const auto& model : content.emulations)
            {
                emulations.push_back ({ model.modelId, model.modelName, "http://127.0.0.1:9/" + model.fileStem + ".jpg",
                                        "http://127.0.0.1:9/" + model.fileStem + ".ksp", "http://127.0.0.1:9/" + model.fileStem + ".kpa" });
                ok = cache.save (model.fileStem + ".ksp", juce::MemoryBlock (model.identity.data(), model.identity.size())) && ok;
                ok = cache.save (model.fileStem + ".kpa", juce::MemoryBlock (model.allPatch.data(), model.allPatch.size())) && ok;
            }
            if (! emulations.empty())
                server->getCache().save (ServerConstants::emulationList, juce::String (sim::emulationListJson (emulations)));
            return ok;
        }

        bool connect() { return connectOnThisThread (*device); }

        sim::PedalContent content;
        TemporaryFolder folder;
        KfxEffectStore store; // outlives every list on it
        std::unique_ptr<ServerConnection> server;
        std::shared_ptr<InMemoryMidiBackend> ports = std::make_shared<InMemoryMidiBackend>();
        CompletePedal pedal;
        std::unique_ptr<TN> device;
        bool listed = false;
    };
}
