#pragma once

// A device model for benchmarks, with its own effect store and a server connection that reaches
// nothing (a benchmark hands it its lists), on a data folder of its own (header only).

#include "device/TN.h"
#include "link/MidiPortBackend.h"
#include "online/ServerConnection.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>

namespace bench_support
{
    struct OfflineModelRig
    {
        explicit OfflineModelRig (const juce::String& name)
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, {}, false))
        {
            folder.createDirectory();
            ServerConnection::Config serverConfig;
            serverConfig.serverAddress = "http://127.0.0.1:9";
            serverConfig.dataFolder = folder;
            serverConfig.effectStore = &store;
            server = std::make_unique<ServerConnection> (serverConfig);
        }

        ~OfflineModelRig()
        {
            model.reset();
            server.reset();
            folder.deleteRecursively();
        }

        OfflineModelRig (const OfflineModelRig&) = delete;
        OfflineModelRig& operator= (const OfflineModelRig&) = delete;

        // Builds the model on the ports, once the benchmark has given the server what it needs.
        TN& makeModel (std::shared_ptr<MidiPortBackend> ports)
        {
            TNConfig config;
            config.ports = std::move (ports);
            config.effectStore = &store;
            config.server = server.get();
            config.isEnglish = [] { return true; };
            model = std::make_unique<TN> (std::move (config));
            return *model;
        }

        juce::File folder;
        KfxEffectStore store;
        std::unique_ptr<ServerConnection> server;
        std::unique_ptr<TN> model;
    };
}
