#pragma once

// A device model and a whole simulated pedal, with a server connection of its own that lists the
// pedal's effects (their files in its data folder), for tests and benchmarks of the connect
// handshake and the effect list (header only: the binaries that use it link the device, online and
// sim libraries).

#include "device/TN.h"
#include "link/KfxListRecord.h"
#include "link/MessageTemplates.h"
#include "online/ServerConnection.h"
#include "sim/CompletePedal.h"
#include "support/DeviceFixtures.h"
#include "sim/EffectFileBuilder.h"
#include "sim/PatchImageBuilder.h"
#include "support/TemporaryFolder.h"
#include "link/TextHelpers.h"
#include "support/DeviceModelFixture.h"
#include "support/ServerContent.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support
{
    // One effect module on the pedal and on the server.
    struct RigEffect
    {
        std::string fileName;  // "DELAY.KF2"
        uint32_t effectId = 0;
        std::string version = "1.00";
        bool installed = true;
        bool favorite = false;

        std::string baseName() const { return fileName.substr (0, fileName.rfind ('.')); }

        juce::MemoryBlock file() const
        {
            auto builder = sim::EffectFileBuilder::typical (8, 4, 2);
            builder.effectId = effectId;
            builder.name = baseName().substr (0, 11);
            return builder.build();
        }

        PedalEffectList::Entry listEntry() const { return { fileName, version, favorite, installed, effectId, {} }; }
    };

    inline std::vector<RigEffect> defaultRigEffects()
    {
        return { { "DELAY.KF2", 0x01000010 }, { "CHORUS.KF2", 0x05000001 }, { "DRIVE.KF2", 0x02000020 } };
    }

    // A patch whose modules use the given effect ids.
    inline std::vector<uint8_t> rigPatchImage (uint32_t index, const std::vector<uint32_t>& effectIds)
    {
        sim::PatchImageBuilder builder;
        builder.name ("P" + std::to_string (index)).groupMask (1).levelMask (1);
        for (const auto id : effectIds)
            builder.module (id);
        return builder.build();
    }

    inline DeviceTimings connectTimings()
    {
        auto timings = fastDeviceTimings();
        timings.link.defaultReplyTimeoutMs = 1500;
        timings.link.identityReplyTimeoutMs = 1500;
        timings.queueDrainWaitMs = 2000;
        timings.effectLoadWaitMs = 2000;
        timings.effectLoadPollMs = 5;
        timings.effectJobPollMs = 5;
        timings.effectJobWaitMs = 10000;
        return timings;
    }

    // connectTimings with a short wait for a completion report (tests that let it run out).
    inline DeviceTimings shortCompletionWait()
    {
        auto timings = connectTimings();
        timings.completionWaitMs = 600;
        timings.completionPollMs = 5;
        return timings;
    }

    // The refusals a content job (a reset, an emulation change) told in its turn, in order.
    class ContentJobRefusals
    {
    public:
        TN::ContentJobRefused handler()
        {
            return [this] (TN::ContentJobRefusal refusal)
            {
                const std::scoped_lock lock (mutex);
                seen.push_back (refusal);
            };
        }

        std::vector<TN::ContentJobRefusal> get() const
        {
            const std::scoped_lock lock (mutex);
            return seen;
        }

    private:
        mutable std::mutex mutex;
        std::vector<TN::ContentJobRefusal> seen;
    };

    // Whether the model's error list holds the text.
    inline bool hasError (const TN& model, const std::string& text)
    {
        const auto errors = model.getErrors();
        return std::find (errors.begin(), errors.end(), text) != errors.end();
    }

    // The handshake on the calling thread, as the connection thread runs it; the state it ends in
    // is set as the connection's completion sets it.
    inline bool connectOnThisThread (TN& model)
    {
        model.getMidiManager().addListener (&model.getCommandManager());
        bool succeeded = false;
        model.Connect ([&model, &succeeded] (bool ok)
        {
            succeeded = ok;
            model.setState (ok ? DeviceState::Connected : DeviceState::Error);
        });
        return succeeded;
    }

    struct ConnectRig
    {
        struct Options
        {
            SimulatedPedal::Model model = SimulatedPedal::Model::vornRSeries;
            uint32_t patchCount = 5;
            std::vector<RigEffect> effects = defaultRigEffects();
            // Effects the server lists (with local files); empty: the pedal's effects.
            std::optional<std::vector<RigEffect>> serverEffects;
            DeviceTimings timings = connectTimings();
            // How long the server's reading of its effect list waits for the loaders.
            int serverLoadWaitMs = 5000;
            // The download server (nothing answers at the default) and its request time-out.
            std::string serverAddress = "http://127.0.0.1:9";
            int serverRequestTimeoutMs = 500;
            // The server connection's answer whenever a reader asks for the interface language;
            // null: English (in a rig: its serverEnglish flag).
            std::function<bool()> serverIsEnglish;
            // What the model does with a record the pedal's parameter information made; null: nothing.
            std::function<void (KfxEffect*)> loadEffect;
        };

        ConnectRig() : ConnectRig (Options {}) {}

        explicit ConnectRig (Options options)
            : settings (options),
              server (std::make_unique<ServerConnection> (serverConfig (folder.getChildFile ("data"), store,
                                                                     answeringWith (options, serverEnglish)))),
              pedal (ports, SimulatedPedal::Settings { .model = options.model })
        {
            // What the pedal accepts: the effect files' and the patches' compatibility blocks.
            PedalDeviceData::Support kfx { .groupMask = 1, .levelMask = 3, .levels = {}, .lastByte = 9 };
            kfx.levels.fill (9);
            pedal.data.setKfxSupport (kfx);
            PedalDeviceData::Support patch { .groupMask = 1, .levelMask = 1, .levels = {}, .lastByte = 9 };
            pedal.data.setPatchSupport (patch);
            setPatches (options.patchCount);
            setPedalEffects (options.effects);
            listOnServer (options.serverEffects.value_or (options.effects));

            TNConfig config;
            config.ports = ports;
            config.timings = options.timings;
            config.effectStore = &store;
            config.server = server.get();
            config.isEnglish = [] { return true; };
            config.loadEffect = options.loadEffect;
            model = std::make_unique<TN> (std::move (config));
            model->addListener (&listener);
            pedal.plug();
        }

        ~ConnectRig()
        {
            model.reset();
            server.reset();
        }

        ConnectRig (const ConnectRig&) = delete;
        ConnectRig& operator= (const ConnectRig&) = delete;

        // The options, the server answering with the flag when they give no answer of their own.
        static Options answeringWith (Options options, std::shared_ptr<std::atomic<bool>> english)
        {
            if (options.serverIsEnglish == nullptr)
                options.serverIsEnglish = [english] { return english->load(); };
            return options;
        }

        static ServerConnection::Config serverConfig (const juce::File& dataFolder, KfxEffectStore& effectStore)
        {
            return serverConfig (dataFolder, effectStore, Options {});
        }

        static ServerConnection::Config serverConfig (const juce::File& dataFolder, KfxEffectStore& effectStore,
                                                      const Options& options)
        {
            dataFolder.createDirectory();
            ServerConnection::Config config;
            config.serverAddress = options.serverAddress; // every effect is read locally all the same
            config.dataFolder = dataFolder;
            config.effectStore = &effectStore;
            config.timings.requestTimeoutMs = options.serverRequestTimeoutMs;
            config.timings.probeTimeoutMs = 500;
            config.timings.effectLoadWaitMs = options.serverLoadWaitMs;
            config.isEnglish = options.serverIsEnglish != nullptr ? options.serverIsEnglish : [] { return true; };
            return config;
        }

        // Patches whose modules cycle through the pedal's effects.
        void setPatches (uint32_t count)
        {
            std::vector<std::vector<uint8_t>> images;
            for (uint32_t i = 0; i < count; ++i)
            {
                std::vector<uint32_t> ids;
                if (! settings.effects.empty())
                    ids.push_back (settings.effects[i % settings.effects.size()].effectId);
                images.push_back (rigPatchImage (i, ids));
            }
            pedal.patches.setPatches (std::move (images));
        }

        void setPedalEffects (const std::vector<RigEffect>& effects)
        {
            std::vector<PedalEffectList::Entry> entries;
            std::vector<std::vector<uint8_t>> files;
            for (const auto& effect : effects)
            {
                entries.push_back (effect.listEntry());
                const auto file = effect.file();
                files.emplace_back (static_cast<const uint8_t*> (file.getData()),
                                    static_cast<const uint8_t*> (file.getData()) + file.getSize());
            }
            pedal.setEffects (entries, files);
        }

        // The server lists the effects for the pedal's model, their files in the data folder.
        void listOnServer (const std::vector<RigEffect>& effects)
        {
            sim::ListedModel listed;
            listed.modelId = pedal.pedal.getSettings().deviceId;
            listed.modelName = settings.model == SimulatedPedal::Model::tmx4 ? "TMX-4" : "VORN R8";
            for (const auto& effect : effects)
            {
                listed.modules.push_back ({ effect.fileName, effect.effectId, effect.version, {} });
                const auto path = server->getEffectFilePath (effect.baseName(), versionToNumber (juce::String (effect.version)));
                const auto file = effect.file();
                if (! juce::File (juce::String (path)).replaceWithData (file.getData(), file.getSize()))
                    ADD_FAILURE() << "cannot write " << path;
            }
            server->processServerInfo (juce::String (sim::effectListJson ({ listed })), false);
        }

        bool connect() { return connectOnThisThread (*model); }

        // The bodies (F0 and F7 cut) of the messages the pedal received.
        std::vector<std::vector<uint8_t>> received() const
        {
            std::vector<std::vector<uint8_t>> bodies;
            for (const auto& message : pedal.pedal.getReceivedMessages())
            {
                const auto* raw = message.getRawData();
                const auto size = size_t (message.getRawDataSize());
                if (message.isSysEx() && size >= 2)
                    bodies.emplace_back (raw + 1, raw + size - 1);
                else
                    bodies.emplace_back (raw, raw + size);
            }
            return bodies;
        }

        Options settings;
        // Whether the server connection answers English (unless the options give an answer).
        std::shared_ptr<std::atomic<bool>> serverEnglish = std::make_shared<std::atomic<bool>> (true);
        TemporaryFolder folder;
        KfxEffectStore store; // outlives every list on it
        std::unique_ptr<ServerConnection> server;
        std::shared_ptr<InMemoryMidiBackend> ports = std::make_shared<InMemoryMidiBackend>();
        CompletePedal pedal;
        RecordingDelegate listener;
        std::unique_ptr<TN> model;
    };
    // The records of the pedal's effect list file (none when it has no such file).
    inline std::vector<KfxListRecord> pedalList (const ConnectRig& rig)
    {
        const auto file = rig.pedal.files.getFile (TN::kfxListFileName);
        return file.has_value() ? parseRecordList (file->data(), file->size()) : std::vector<KfxListRecord> {};
    }

    inline const KfxListRecord* recordOf (const std::vector<KfxListRecord>& records, uint32_t id)
    {
        for (const auto& record : records)
            if (record.effectId() == id)
                return &record;
        return nullptr;
    }

    inline std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const uint8_t*> (block.getData());
        return { data, data + block.getSize() };
    }

    // Waits until no effect-list job is queued or running.
    inline bool waitForEffectJobs (TN& model, int timeoutMs = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (model.pendingEffectJobs.load() != 0)
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
    }
}
