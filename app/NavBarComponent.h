#pragma once

#include "app/PageTabs.h"
#include "app/SerialJobThread.h"
#include "device/TonvaraDeviceDelegate.h"
#include "online/ConnectionListener.h"
#include "online/HttpGet.h"
#include "ui/PostedUpdate.h"
#include "ui/RTImageButton.h"
#include "ui/TNImageComponent.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

class TN;
class ServerConnection;

// The 98-pixel strip across the top of the main window: the four page tabs, the connected pedal's
// picture with Eject and Reload, the TMX-4's emulation menu and the download server's status icon.
// Reports a newer application version, newer pedal firmware and a missing internet connection;
// each newer version is told once a run (the server's lists are read again whenever its connection
// comes back, and the pedal identifies itself at every reconnect). Every notification of the device model and the server connection is posted to the message
// thread; the device operations and the picture download run on job threads of their own.
class NavBarComponent : public PageTabs,
                        private juce::Button::Listener,
                        private ConnectionListener,
                        private TonvaraDeviceDelegate
{
public:
    NavBarComponent (TN& model, ServerConnection& server);
    ~NavBarComponent() override;

    int getSelectedTab() const override;
    void selectTab (int tab) override;
    void selectEffectTab() override;

    // Message thread: what the posted notifications run. The firmware is also checked whenever the
    // pedal is connected, so its notice comes with the first connect whichever arrived first, the
    // pedal or the server's list.
    void updateDeviceState();
    void updateConnectionStatus();
    void checkAppVersion();
    void checkFirmwareVersion();

    // Opens the emulation menu (nothing when the pedal emulates no listed model); the menu's result
    // is handled by chooseEmulation with the ids the menu was built with.
    void showEmulationMenu();
    // The menu item ids and the model ids they stand for, as the menu was built; empty when no menu
    // would open.
    std::map<int, uint32_t> buildEmulationMenu (juce::PopupMenu& menu) const;
    void chooseEmulation (int itemId, const std::map<int, uint32_t>& items);

    // Starts the change to the chosen model; the emulation button shows only while it is set.
    std::function<void (uint32_t modelId)> onEmulationChosen;

    // Shows an update notice (the application's or the firmware's); tests replace it.
    using NoticeShower = std::function<void (const juce::String& text)>;
    void setNoticeShower (NoticeShower shower) { showNotice = std::move (shower); }
    // Shows the "No Connection" dialog; tests replace it.
    void setNoConnectionShower (std::function<void()> shower) { showNoConnection = std::move (shower); }

    // Waits until the Eject and Reload jobs, and the picture downloads, have run (tests).
    bool waitForJobs (int timeoutMs);

    RTImageButton& getTabButton (int tab);
    RTImageButton& getEjectButton() { return ejectButton; }
    RTImageButton& getReloadButton() { return reloadButton; }
    RTImageButton& getEmulationButton() { return emulationButton; }
    TNImageComponent& getDevicePicture() { return devicePicture; }
    TNImageComponent& getServerStatusIcon() { return serverStatusIcon; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;

    void serverStatusChanged (ServerStatus) override { statusUpdate.post(); }
    void appVersionReceived() override { appVersionUpdate.post(); }
    void modelVersionReceived() override { firmwareUpdate.post(); }
    void deviceStateChanged() override { stateUpdate.post(); }

    void showDevicePicture (const std::string& pictureAddress);
    void applyTabAvailability (bool allowsPatches, bool allowsEditor);

    TN& model;
    ServerConnection& server;

    TNImageComponent devicePicture { "devicePicture" };
    TNImageComponent serverStatusIcon { "serverStatusIcon" };
    RTImageButton ejectButton { "Eject" };
    RTImageButton reloadButton { "Reload" };
    RTImageButton emulationButton { "Emulation" };
    RTImageButton effectTab { "Effect" };
    RTImageButton editorTab { "Editor" };
    RTImageButton patchTab { "Patch" };
    RTImageButton newsTab { "News" };

    NoticeShower showNotice;
    std::function<void()> showNoConnection;
    // The picture address fetched for the present connection, so each connection downloads it once.
    std::string fetchedPicture;
    // The newer versions told of in this run: the application's, and the firmware per pedal model.
    std::string announcedAppVersion;
    std::set<std::pair<uint32_t, std::string>> announcedFirmware;

    SerialJobThread deviceJobs { "Eject and Reload" };
    // The picture's download is broken off when the bar goes, so its job ends at once.
    std::shared_ptr<HttpGet::CancelToken> pictureDownload = std::make_shared<HttpGet::CancelToken>();
    SerialJobThread pictureJobs { "Device picture" };
    PostedUpdate stateUpdate { [this] { updateDeviceState(); } };
    PostedUpdate statusUpdate { [this] { updateConnectionStatus(); } };
    PostedUpdate appVersionUpdate { [this] { checkAppVersion(); } };
    PostedUpdate firmwareUpdate { [this] { checkFirmwareVersion(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NavBarComponent)
};
