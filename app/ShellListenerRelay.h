#pragma once

#include "app/ShellServices.h"
#include "device/TonvaraDeviceDelegate.h"
#include "online/ConnectionListener.h"

#include <atomic>

class MainContentComponent;

// Stands in the device model's and the server connection's listener lists for the main content.
// Those lists call a copy of themselves, so a listener can be called just after it has left; the
// relay lives for the whole process (it is made before either list's owner and so outlives both)
// and passes a notification on only while a main content is attached, on the message thread.
class ShellListenerRelay final : public TonvaraDeviceDelegate, public ConnectionListener
{
public:
    static ShellListenerRelay& getInstance();

    // Message thread. The content is detached before it is destroyed.
    void attach (MainContentComponent& content);
    void detach (MainContentComponent& content);
    bool isAttached() const { return target.load() != nullptr; }

    void deviceStateChanged() override;
    void deviceContentsChanged() override;
    void effectsUpdated (std::vector<EffectUpdate> updates) override;
    void fileSystemError (int code) override;

    void serverInfoReceived() override;
    void getLanguage (std::string& language) override;

private:
    ShellListenerRelay() = default;

    // Runs the action with the attached content on the message thread, waiting a bounded time;
    // nothing when no content is attached by then.
    template <typename Action>
    void forward (Action action);

    std::atomic<MainContentComponent*> target { nullptr };
    std::atomic<ShellDevice*> device { nullptr }; // the attached content's, which outlives it
};
