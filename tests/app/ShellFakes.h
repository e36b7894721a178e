#pragma once

#include "app/ShellServices.h"
#include "link/ThreadSafeBroadcaster.h"
#include "NavBarPlaceholderComponent.h"
#include "PagePlaceholderComponent.h"

#include <atomic>

// A device model stand-in that records what the shell asks of it and lets a test set its state.
class FakeShellDevice : public ShellDevice
{
public:
    std::atomic<DeviceState> state { DeviceState::Offline };
    std::atomic<uint32_t> deviceId { 0 };
    std::atomic<int> initializeCalls { 0 }, disconnectCalls { 0 }, shutdownCalls { 0 };
    std::atomic<int> enterEditorCalls { 0 }, leaveEditorCalls { 0 }, allInitializeCalls { 0 };
    std::function<void()> onDisconnect;
    DeviceJobStart allInitializeAnswer = DeviceJobStart::started;
    // What the last allInitialize was handed to tell a refusal in the job's turn.
    std::function<void (DeviceJobStart)> allInitializeRefused;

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
    DeviceJobStart allInitialize (std::function<void (DeviceJobStart)> refusedInTurn) override
    {
        ++allInitializeCalls;
        allInitializeRefused = std::move (refusedInTurn);
        return allInitializeAnswer;
    }

    // The device model's listener list is the same kind of list as the real one.
    ThreadSafeBroadcaster<TonvaraDeviceDelegate*> listeners;

    bool addListener (TonvaraDeviceDelegate* l) override { return listeners.addListener (l); }
    bool removeListener (TonvaraDeviceDelegate* l) override { return listeners.removeListener (l); }
    int countListeners()
    {
        int n = 0;
        // Visits the stored pointers just to count them; no listener method is called.
        listeners.call ([&n] (TonvaraDeviceDelegate*&) { ++n; });
        return n;
    }
};

class FakeShellServer : public ShellServer
{
public:
    std::atomic<int> startCalls { 0 }, stopCalls { 0 };
    std::function<void()> onStart;
    ThreadSafeBroadcaster<ConnectionListener*> listeners;

    bool addListener (ConnectionListener* l) override { return listeners.addListener (l); }
    bool removeListener (ConnectionListener* l) override { return listeners.removeListener (l); }
    int countListeners()
    {
        int n = 0;
        listeners.call ([&n] (ConnectionListener*&) { ++n; });
        return n;
    }
    void start() override
    {
        // Counted first here too, so the hook sees its own start included.
        ++startCalls;
        if (onStart)
            onStart();
    }
    void stop() override { ++stopCalls; }
};

// The shell's services on stand-ins: plain tabs for the navigation bar, and placeholder pages where
// createPage (when given) builds none.
inline ShellServices placeholderServices (ShellDevice& device, ShellServer& server,
                                          std::function<std::unique_ptr<juce::Component> (ShellPage)> createPage = {})
{
    auto pages = [&device, createPage = std::move (createPage)] (ShellPage page) -> std::unique_ptr<juce::Component>
    {
        if (createPage)
            if (auto built = createPage (page))
                return built;
        static const char* const names[] = { "Effect", "Patch", "Editor", "News" };
        return std::make_unique<PagePlaceholderComponent> (juce::translate (names[static_cast<int> (page)]), device);
    };
    auto navBar = []() -> std::unique_ptr<PageTabs> { return std::make_unique<NavBarPlaceholderComponent>(); };
    return { device, server, std::move (pages), std::move (navBar) };
}
