/*
 * Connects the shell's interfaces to the process-wide device model and server connection, and
 * builds the pages and the navigation bar on them. Most calls pass straight through two adapters
 * that hold no state of their own. A device job can be refused at once, through the return value,
 * or later when its turn comes, through a callback; both are translated into a DeviceJobStart. The
 * emulation menu sends both to the same notice, so the user learns the reason whichever way it
 * arrives.
 */
#include "app/ShellServices.h"

#include "app/NavBarComponent.h"
#include "app/ShellDialogs.h"
#include "device/TN.h"
#include "link/DebugLog.h"
#include "editor/EditorPageComponent.h"
#include "library/EffectPageComponent.h"
#include "library/NewsPageComponent.h"
#include "library/PatchPageComponent.h"
#include "online/ServerConnection.h"

namespace
{
    // Whether a job of the model started (started: what queueing it returned), and if not, why.
    DeviceJobStart jobStart (const TN& model, bool started, const char* what)
    {
        // The caller has already tried to queue the job when this runs. The state is read only
        // after a refusal, to find a reason for it, and does not decide whether the job starts.
        if (started)
            return DeviceJobStart::started;
        // A pedal that is there but not Connected is busy with a connect, a reset or a change.
        const auto state = model.getState();
        // For example, a refusal in the Error state gives notConnected, while one in a state not
        // listed here, Connected included, gives busy.
        const bool present = state != DeviceState::Offline && state != DeviceState::Disconnected && state != DeviceState::Error;
        const auto refused = present ? DeviceJobStart::busy : DeviceJobStart::notConnected;
        debugLog ("%s refused: %s", what, refused == DeviceJobStart::busy ? "another reset or emulation change runs" : "not connected");
        return refused;
    }

    // The shell's reason for a content job's refusal in its turn.
    DeviceJobStart jobStartOf (TN::ContentJobRefusal refusal)
    {
        // There is no default label, so that a compiler can warn when a new refusal is not
        // handled. The return after the switch covers a value outside the enumerators.
        switch (refusal)
        {
            case TN::ContentJobRefusal::notConnected:   return DeviceJobStart::notConnected;
            case TN::ContentJobRefusal::effectListBusy: return DeviceJobStart::busy;
            case TN::ContentJobRefusal::patchTooLong:   return DeviceJobStart::patchTooLong;
        }
        return DeviceJobStart::busy;
    }

    // Hands a refusal in the job's turn on as the shell's reason.
    TN::ContentJobRefused asContentJobRefused (std::function<void (DeviceJobStart)> tell)
    {
        // The callback is moved into the returned function, which may run long after this call has
        // ended. An empty callback is allowed; the refusal is then dropped.
        return [tell = std::move (tell)] (TN::ContentJobRefusal refusal)
        {
            if (tell)
                tell (jobStartOf (refusal));
        };
    }

    // The server connection's process-wide object.
    class ProcessServer final : public ShellServer
    {
    public:
        // The connection is fetched at each call and not stored, so building this adapter does not
        // touch it.
        bool addListener (ConnectionListener* l) override { return ServerConnection::getInstance().addListener (l); }
        bool removeListener (ConnectionListener* l) override { return ServerConnection::getInstance().removeListener (l); }
        void start() override { ServerConnection::getInstance().start(); }
        void stop() override { ServerConnection::getInstance().stop(); }
    };

    // The process-wide device model.
    class ProcessDevice final : public ShellDevice
    {
    public:
        DeviceState getState() override { return model().getState(); }
        bool isConnected() override { return model().isConnected(); }
        uint32_t getDeviceId() override { return model().deviceId; }
        std::string getLastError() override { return model().getLastError(); }
        std::string getModelName() override { return model().getModelName(); }
        std::string getFirmwareVersion() override { return model().getFirmwareVersion(); }
        void initialize() override { model().Initialize(); }
        void disconnect() override { model().Disconnect(); }
        void shutdown() override { model().Shutdown(); }
        void enterEditorPage() override { model().EnterEditorPage(); }
        void leaveEditorPage() override { model().LeaveEditorPage(); }
        DeviceJobStart allInitialize (std::function<void (DeviceJobStart)> refusedInTurn) override
        {
            // A reset can be refused twice over: when it cannot be queued, the return value says
            // why; when it was queued but cannot begin in its turn, started has already been
            // returned and refusedInTurn brings the reason.
            return jobStart (model(), model().AllInitialize (asContentJobRefused (std::move (refusedInTurn))), "ALL Initialize");
        }
        bool addListener (TonvaraDeviceDelegate* l) override { return model().addListener (l); }
        bool removeListener (TonvaraDeviceDelegate* l) override { return model().removeListener (l); }

    private:
        static TN& model() { return *TN::getInstance(); }
    };
}

ShellServices ShellServices::process()
{
    // Static because the returned struct refers to both objects; repeated calls share the same
    // pair.
    static ProcessServer server;
    static ProcessDevice device;
    // The News page imports into the Patch page's pool; the main content builds the Patch page first
    // and destroys it last.
    auto patchPage = std::make_shared<juce::Component::SafePointer<PatchPageComponent>>();
    // The lambda holds a share of the pointer, so copies of createPage see the same Patch page.
    // The SafePointer becomes null when that page is deleted.
    const auto createPage = [patchPage] (ShellPage page) -> std::unique_ptr<juce::Component>
    {
        switch (page)
        {
            case ShellPage::effect:
                return std::make_unique<EffectPageComponent> (*TN::getInstance());
            case ShellPage::patch:
            {
                auto built = std::make_unique<PatchPageComponent> (*TN::getInstance());
                *patchPage = built.get();
                return built;
            }
            case ShellPage::news:
                // Without a living Patch page the News page is given a null pool. The pool is
                // looked up once, here, so a Patch page built later is not picked up by this News
                // page.
                return std::make_unique<NewsPageComponent> (*TN::getInstance(), ServerConnection::getInstance(),
                                                            *patchPage != nullptr ? &(*patchPage)->getPool() : nullptr);
            case ShellPage::editor:
                return std::make_unique<EditorPageComponent> (*TN::getInstance());
        }
        return nullptr;
    };
    const auto createNavBar = []() -> std::unique_ptr<PageTabs>
    {
        return makeNavBar (*TN::getInstance(), ServerConnection::getInstance());
    };
    return { device, server, createPage, createNavBar };
}

std::unique_ptr<NavBarComponent> makeNavBar (TN& model, ServerConnection& server)
{
    auto bar = std::make_unique<NavBarComponent> (model, server);
    // The model is captured by reference and must outlive the bar.
    bar->onEmulationChosen = [&model] (uint32_t modelId)
    {
        // The order follows the fields of JobRefusalTexts: title, not connected, busy, patch too
        // long. Being static, the texts are still there when a refusal arrives after this callback
        // has returned.
        static const ShellDialogs::JobRefusalTexts refusal {
            "Emulation Change",
            "The emulation change did not start: no device is connected.",
            "The emulation change did not start: another operation is running on the device. Please try again when it has finished.",
            "The emulation change did not start: a patch on the device is too long to be backed up."
        };
        // Captures nothing, so it can be called even after the bar is gone.
        const auto tell = [] (DeviceJobStart refused) { ShellDialogs::postJobRefusal (refused, refusal); };
        // The same function hears the immediate result and a later refusal. A job that was queued
        // gives started, for which postJobRefusal shows nothing.
        tell (jobStart (model, model.ChangeEmulation (modelId, true, asContentJobRefused (tell)), "Emulation change"));
    };
    return bar;
}
