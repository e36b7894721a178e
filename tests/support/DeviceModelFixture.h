#pragma once

// Fixtures for tests of the device model against the simulated pedal (header only: the test binaries
// that use it link the device and sim libraries).

#include "device/TN.h"
#include "link/Command.h"
#include "link/InMemoryMidiBackend.h"
#include "sim/CompletePedal.h"
#include "sim/PedalDeviceData.h"
#include "sim/PedalFileSystem.h"
#include "sim/PedalPatchData.h"
#include "sim/SimulatedPedal.h"
#include "support/DeviceFixtures.h"
#include "support/TestWaits.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support
{
    // Waits until the model has handled every message the pedal sent before: they are handled in the
    // order sent, so once a tuner value sent after them has reached the model, they have too.
    inline bool waitUntilPedalMessagesHandled (SimulatedPedal& pedal, const TN& model)
    {
        const auto marker = static_cast<uint8_t> ((model.tunerNote.load() + 1) & 0x7F);
        pedal.send (PedalDeviceData::tunerNote (marker));
        return waitUntil ([&] { return model.tunerNote.load() == marker; });
    }

    // The ports of a rig, made before the pedal that plugs into them.
    struct RigPorts
    {
        std::shared_ptr<InMemoryMidiBackend> ports = std::make_shared<InMemoryMidiBackend>();
    };

    // A device model wired to its own whole simulated pedal (files, device data and patch memory as
    // CompletePedal attaches them: rig.files, rig.data, rig.patches, rig.pedal), its ports open. The
    // model does not poll: tests drive it through its operations and handlers.
    struct DeviceModelRig : RigPorts, CompletePedal
    {
        explicit DeviceModelRig (TNConfig config = {}, SimulatedPedal::Settings settings = {})
            : CompletePedal (ports, std::move (settings))
        {
            pedal.plug();
            config.ports = ports;
            config.timings = fastDeviceTimings();
            if (config.isEnglish == nullptr)
                config.isEnglish = [] { return true; };
            model = std::make_unique<TN> (std::move (config));
            open();
        }

        ~DeviceModelRig() { model.reset(); }

        DeviceModelRig (const DeviceModelRig&) = delete;
        DeviceModelRig& operator= (const DeviceModelRig&) = delete;

        // Opens the ports as a connect does, without the handshake.
        void open()
        {
            model->getMidiManager().addListener (&model->getCommandManager());
            model->VornDevice::Connect (nullptr);
        }

        // The registered command with the key.
        Command& command (uint64_t key) { return *model->getCommandManager().findCommand (key); }

        std::unique_ptr<TN> model; // goes before the pedal

    };

    // Records the notifications of the device model, with the thread each came on.
    class RecordingDelegate : public TonvaraDeviceDelegate
    {
    public:
        struct Entry
        {
            std::string name;
            int64_t argument = 0;
            std::thread::id thread;
        };

        void deviceStateChanged() override { add ("deviceStateChanged"); }
        void modelVersionReceived() override { add ("modelVersionReceived"); }
        void notificationReserved() override { add ("notificationReserved"); }
        void deviceContentsChanged() override { add ("deviceContentsChanged"); }
        void effectsUpdated (std::vector<EffectUpdate> updates) override { add ("effectsUpdated", int64_t (updates.size())); }
        void editingPatchChanged() override { add ("editingPatchChanged"); }
        void effectStatesChanged (uint32_t patchNumber) override { add ("effectStatesChanged", patchNumber); }
        void editingPatchValueChanged (uint32_t kind) override { add ("editingPatchValueChanged", kind); }
        void patchListChanged() override { add ("patchListChanged"); }
        void tunerStateChanged (int what) override { add ("tunerStateChanged", what); }
        void fileSystemError (int code) override { add ("fileSystemError", code); }
        void editorLeft() override { add ("editorLeft"); }

        std::vector<Entry> entries() const
        {
            const std::scoped_lock lock (mutex);
            return list;
        }

        std::vector<std::string> names() const
        {
            std::vector<std::string> result;
            for (const auto& entry : entries())
                result.push_back (entry.name);
            return result;
        }

        // Waits until `times` notifications of that name have come; false after timeoutMs.
        bool waitFor (const std::string& name, int timeoutMs = ampleWaitMs, size_t times = 1) const
        {
            std::unique_lock lock (mutex);
            return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&]
            {
                return size_t (std::count_if (list.begin(), list.end(), [&] (const Entry& e) { return e.name == name; })) >= times;
            });
        }

        void clear()
        {
            const std::scoped_lock lock (mutex);
            list.clear();
        }

    private:
        void add (const std::string& name, int64_t argument = 0)
        {
            {
                const std::scoped_lock lock (mutex);
                list.push_back ({ name, argument, std::this_thread::get_id() });
            }
            changed.notify_all();
        }

        mutable std::mutex mutex;
        mutable std::condition_variable changed;
        std::vector<Entry> list;
    };
}
