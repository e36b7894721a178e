#pragma once

#include "app/ShellServices.h"

#include <atomic>
#include <mutex>
#include <vector>

// A device model stand-in that records what the shell asks of it and lets a test set its state.
class FakeShellDevice : public ShellDevice
{
public:
    std::atomic<DeviceState> state { DeviceState::Offline };
    std::atomic<uint32_t> deviceId { 0 };
    std::atomic<int> initializeCalls { 0 }, disconnectCalls { 0 }, shutdownCalls { 0 };
    std::atomic<int> enterEditorCalls { 0 }, leaveEditorCalls { 0 }, allInitializeCalls { 0 };
    std::function<void()> onDisconnect;

    DeviceState getState() override { return state; }
    bool isConnected() override { return state == DeviceState::Connected; }
    uint32_t getDeviceId() override { return deviceId; }
    std::string getLastError() override { return "last error"; }
    void initialize() override { ++initializeCalls; }
    void disconnect() override
    {
        ++disconnectCalls;
        if (onDisconnect)
            onDisconnect();
    }
    void shutdown() override { ++shutdownCalls; }
    void enterEditorPage() override { ++enterEditorCalls; }
    void leaveEditorPage() override { ++leaveEditorCalls; }
    void allInitialize() override { ++allInitializeCalls; }

    bool addListener (TonvaraDeviceDelegate* l) override
    {
        const std::lock_guard lock (mutex);
        listeners.push_back (l);
        return true;
    }
    bool removeListener (TonvaraDeviceDelegate* l) override
    {
        const std::lock_guard lock (mutex);
        std::erase (listeners, l);
        return true;
    }
    std::vector<TonvaraDeviceDelegate*> getListeners()
    {
        const std::lock_guard lock (mutex);
        return listeners;
    }

private:
    std::mutex mutex;
    std::vector<TonvaraDeviceDelegate*> listeners;
};

class FakeShellServer : public ShellServer
{
public:
    std::atomic<int> startCalls { 0 }, stopCalls { 0 };
    std::vector<ConnectionListener*> listeners;

    bool addListener (ConnectionListener* l) override { listeners.push_back (l); return true; }
    bool removeListener (ConnectionListener* l) override { std::erase (listeners, l); return true; }
    void start() override { ++startCalls; }
    void stop() override { ++stopCalls; }
};
