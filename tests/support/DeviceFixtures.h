#pragma once

// Fixtures for tests of the device connection against the simulated pedal (header only: the test
// binaries that use it link the device and sim libraries).

#include "device/VornDevice.h"
#include "link/Command.h"
#include "link/CommandTable.h"
#include "link/Constants.h"
#include "link/MessageTemplates.h"
#include "sim/SimulatedPedal.h"
#include "support/MessageLoop.h"
#include "support/TestWaits.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support
{
    // Timings short enough for tests: polls every 10 ms, connects 20 ms after the pedal appears.
    inline DeviceTimings fastDeviceTimings()
    {
        DeviceTimings timings;
        timings.presencePollMs = 10;
        timings.connectDelayMs = 20;
        timings.link.workerIdleWaitMs = 50;
        timings.link.queueDrainPollMs = 5;
        timings.link.resultGraceMs = 500;
        return timings;
    }

    inline CommandRequest identityRequest (uint32_t timeoutMs)
    {
        CommandRequest request;
        request.code = CommandKey::Identity;
        request.timeoutMs = timeoutMs;
        return request;
    }

    // A device connection with the whole command table (without the device model's handlers) and the
    // smallest handshake: the identity request through the real command engine. It records the
    // states it is set to and can hold the handshake back.
    class HandshakeDevice : public VornDevice
    {
    public:
        explicit HandshakeDevice (std::shared_ptr<MidiPortBackend> ports, DeviceTimings deviceTimings = fastDeviceTimings())
            : VornDevice (acceptedPortNames, std::move (ports), deviceTimings)
        {
            buildCommandTable (commandManager, {});
        }

        ~HandshakeDevice() override { Shutdown(); }

        void Connect (std::function<void (bool)> completion) override
        {
            ++connectCalls;
            bool ok = false;
            try
            {
                VornDevice::Connect (completion);
                waitWhileHeld();
                const auto identity = executeAndWait (identityRequest (takeHandshakeTimeout()));
                uint32_t pos = identity->replies[0].getPlaceholderPos (0);
                deviceId = identity->replies[0].readUint32 (pos);
                ok = true;
            }
            catch (const std::exception& e)
            {
                const std::scoped_lock lock (mutex);
                handshakeError = e.what();
            }
            completion (ok);
        }

        void Disconnect() override
        {
            {
                const std::scoped_lock lock (mutex);
                statesAtDisconnect.push_back (getState());
            }
            VornDevice::Disconnect();
        }

        void setState (DeviceState newState) override
        {
            VornDevice::setState (newState);
            const std::scoped_lock lock (mutex);
            notified.push_back (newState);
        }

        // Holds the next handshakes after the ports are open, until released.
        void holdHandshake()
        {
            const std::scoped_lock lock (mutex);
            held = true;
        }

        void releaseHandshake()
        {
            {
                const std::scoped_lock lock (mutex);
                held = false;
            }
            heldChanged.notify_all();
        }

        bool isHandshakeWaiting()
        {
            const std::scoped_lock lock (mutex);
            return waiting;
        }

        std::vector<DeviceState> notifiedStates()
        {
            const std::scoped_lock lock (mutex);
            return notified;
        }

        std::vector<DeviceState> disconnectStates()
        {
            const std::scoped_lock lock (mutex);
            return statesAtDisconnect;
        }

        std::string lastHandshakeError()
        {
            const std::scoped_lock lock (mutex);
            return handshakeError;
        }

        std::atomic<int> connectCalls { 0 };
        std::atomic<uint32_t> deviceId { 0 };

        // The identity request of a handshake waits ampleWaitMs for its reply, except in the next
        // count handshakes, which wait timeoutMs (for a test that lets them run out).
        void shortenNextHandshakes (int count, uint32_t timeoutMs)
        {
            const std::scoped_lock lock (mutex);
            shortHandshakes = count;
            shortHandshakeTimeoutMs = timeoutMs;
        }

    private:
        uint32_t takeHandshakeTimeout()
        {
            const std::scoped_lock lock (mutex);
            if (shortHandshakes <= 0)
                return static_cast<uint32_t> (ampleWaitMs);
            --shortHandshakes;
            return shortHandshakeTimeoutMs;
        }

        void waitWhileHeld()
        {
            std::unique_lock lock (mutex);
            waiting = held;
            heldChanged.wait_for (lock, std::chrono::seconds (10), [this] { return ! held; });
            waiting = false;
        }

        std::mutex mutex;
        std::condition_variable heldChanged;
        bool held = false, waiting = false;
        int shortHandshakes = 0;
        uint32_t shortHandshakeTimeoutMs = 0;
        std::vector<DeviceState> notified;
        std::vector<DeviceState> statesAtDisconnect;
        std::string handshakeError;
    };

    // Pumps the message loop until the device is in the state.
    inline bool runUntilState (VornDevice& device, DeviceState wanted, int timeoutMs = ampleWaitMs)
    {
        return runMessageLoopUntil ([&] { return device.getState() == wanted; }, timeoutMs);
    }

    // Pumps the message loop for a while (so that several polls run).
    inline void runFor (int ms)
    {
        runMessageLoopUntil ([] { return false; }, ms);
    }
}
