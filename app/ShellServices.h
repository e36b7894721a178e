#pragma once

#include "app/PageTabs.h"
#include "device/DeviceState.h"
#include "device/TonvaraDeviceDelegate.h"
#include "online/ConnectionListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Whether a device job started, and if not, why.
enum class DeviceJobStart
{
    started,
    notConnected, // no pedal is connected
    busy,         // another reset or emulation change runs, or the effect list is being changed
    patchTooLong  // a patch on the pedal cannot be backed up (the emulation change)
};

// The device model as the shell uses it: the process-wide device model in the application, a
// stand-in in tests.
class ShellDevice
{
public:
    virtual ~ShellDevice() = default;

    virtual DeviceState getState() = 0;
    virtual bool isConnected() = 0;
    virtual uint32_t getDeviceId() = 0;
    virtual std::string getLastError() = 0;
    // The model record's name ("---" when none is known) and the pedal's firmware version text.
    virtual std::string getModelName() { return "---"; }
    virtual std::string getFirmwareVersion() { return {}; }

    virtual void initialize() = 0;      // starts the connection (first call), refreshes (later calls)
    virtual void disconnect() = 0;      // closes the link; returns when it is closed
    virtual void shutdown() = 0;        // stops polling and disconnects for good
    virtual void enterEditorPage() = 0;
    virtual void leaveEditorPage() = 0;
    // Starts the factory reset job; refusedInTurn hears (on the job's thread) why a reset that was
    // queued did not begin when its turn came.
    virtual DeviceJobStart allInitialize (std::function<void (DeviceJobStart)> refusedInTurn) = 0;

    virtual bool addListener (TonvaraDeviceDelegate*) = 0;
    virtual bool removeListener (TonvaraDeviceDelegate*) = 0;
};

// The download server's connection as the shell uses it.
class ShellServer
{
public:
    virtual ~ShellServer() = default;

    virtual bool addListener (ConnectionListener*) = 0;
    virtual bool removeListener (ConnectionListener*) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// The pages of the main window.
enum class ShellPage
{
    effect,
    patch,
    editor,
    news
};

// What the main content works with.
struct ShellServices
{
    ShellDevice& device;
    ShellServer& server;
    // Build each page and the navigation bar (on the device model and server connection of the
    // process; the app's tests build stand-ins). Both are needed: the main content refuses to be
    // built without them (std::invalid_argument).
    std::function<std::unique_ptr<juce::Component> (ShellPage)> createPage;
    std::function<std::unique_ptr<PageTabs>()> createNavBar;

    // The process-wide device model and server connection.
    static ShellServices process();
};

class NavBarComponent;
class ServerConnection;
class TN;

// The navigation bar on the device model and server connection; its emulation menu starts the
// change to the model chosen (a job of the model: the message thread does not wait for it).
std::unique_ptr<NavBarComponent> makeNavBar (TN& model, ServerConnection& server);

// The device id of the TMX-4, whose commands (device settings, ALL Initialize) only it offers.
inline constexpr uint32_t tmx4DeviceId = 0x6E001000;
