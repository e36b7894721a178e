#pragma once

#include "ui/LoadingIndicatorComponent.h"
#include "app/SerialJobThread.h"
#include "ui/PostedUpdate.h"
#include "ui/SystemOpener.h"
#include "app/ShellServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class MainWindow;

// The main window's content: the navigation bar across the top and one of the four pages below it.
// Switches pages, owns the application commands, and turns the device model's and the server
// connection's notifications into what the user sees.
class MainContentComponent : public juce::Component,
                             public juce::ChangeListener,
                             public juce::ApplicationCommandTarget,
                             public TonvaraDeviceDelegate,
                             public ConnectionListener
{
public:
    enum CommandIDs
    {
        showAbout = 0x2100,
        showPreferences = 0x2101,
        showManual = 0x2102,
        showDeviceSettings = 0x2103,
        showUpdateHistory = 0x2104,
        allInitialize = 0x2105,
        undoLastAction = 0x3100
    };

    static constexpr int navBarHeight = 98;
    static constexpr int alertWidth = 352;
    static constexpr int alertHeight = 124;

    explicit MainContentComponent (ShellServices services = ShellServices::process());
    ~MainContentComponent() override;

    MainWindow* owner = nullptr;

    // Component
    void paint (juce::Graphics&) override;
    void resized() override;

    // ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    // ChangeListener: the navigation bar's tab changes.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // TonvaraDeviceDelegate; may be called on any thread.
    void deviceStateChanged() override;
    void deviceContentsChanged() override;
    void effectsUpdated (std::vector<EffectUpdate> updates) override;
    void fileSystemError (int code) override;

    // ConnectionListener; called on the server connection's threads.
    void serverInfoReceived() override;

    // Shows a message dialog with an OK button, after closing every open dialog. Any thread: posted
    // to the message thread.
    void showAlert (const juce::String& message, const juce::String& title, int height);

    void showAboutWindow();
    void showPreferencesWindow();
    void showDeviceSettingsWindow();

    // Message thread: the spinner, dialogs and repaints that follow the device state.
    void applyDeviceState();

    // Message thread: the report of updated effect modules, which also closes "Updating Effects...".
    void showUpdateReport (const std::vector<EffectUpdate>& updates);
    void repaintEffectPage();

    // The text and height of the update report.
    struct UpdateReport { juce::String text; int height; };
    static UpdateReport makeUpdateReport (const std::vector<EffectUpdate>& updates);

    // Opens a document or a web address with the system's default application (xdg-open); tests
    // replace it.
    using DocumentOpener = std::function<void (const juce::String& fileOrUrl)>;
    void setDocumentOpener (DocumentOpener opener) { openDocument = std::move (opener); }

    ShellServices getServices() const { return services; }
    PageTabs& getNavBar() { return *navBar; }
    juce::Component& getPage (int tab);
    LoadingIndicatorComponent& getLoadingIndicator() { return loadingIndicator; }

    // Waits until the device operations started by page switches have run (tests).
    bool waitForDeviceJobs (int timeoutMs) { return deviceJobs.waitUntilIdle (timeoutMs); }

    // Before the application quits, while the message loop still runs: the News page's web view goes
    // (its helper's messages must not be on their way when it is destroyed), then `then` runs, posted.
    void closeWebView (std::function<void()> then);

    // The longest the content waits, when it is destroyed, for the server connection's start to end.
    static constexpr int serverStartWaitMs = 5000;

private:
    void switchToSelectedTab();
    void askAllInitialize();
    void openUpdateHistory();
    void openManual();

    // Entering and leaving the editor wait for the pedal, so they run off the message thread, one
    // after another in the order of the switches.
    void runDeviceJob (std::function<void (ShellDevice&)> job);

    std::unique_ptr<juce::Component> makePage (ShellPage);
    std::array<juce::Component*, 4> allPages() const;

    ShellServices services;
    std::unique_ptr<PageTabs> navBar;
    std::unique_ptr<juce::Component> effectPage;
    std::unique_ptr<juce::Component> patchPage;
    std::unique_ptr<juce::Component> editorPage;
    std::unique_ptr<juce::Component> newsPage;
    LoadingIndicatorComponent loadingIndicator;
    SystemOpener systemOpener;
    DocumentOpener openDocument;
    // The server connection's start probes the server (up to its time-out), so it runs off the
    // message thread too; the window is drawn meanwhile.
    SerialJobThread serverStart { "Server start" };
    SerialJobThread deviceJobs { "Editor switch" };
    // Notifications of other threads, posted to the message thread (destroyed first). Each alert
    // closes the dialogs before it, so of the alerts posted before the update runs only the last shows.
    struct Alert
    {
        juce::String message, title;
        int height = alertHeight;
    };
    void showPendingAlert();
    std::mutex alertMutex;
    std::optional<Alert> pendingAlert; // guarded by alertMutex
    PostedUpdate stateUpdate { [this] { applyDeviceState(); } };
    PostedUpdate contentsUpdate { [this] { repaintEffectPage(); } };
    PostedUpdate alertUpdate { [this] { showPendingAlert(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
