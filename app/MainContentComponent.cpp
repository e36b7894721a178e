/*
 * Builds the navigation bar and the pages from the given services, shows one page at a time and
 * answers the menu commands. Notifications from the device and the server may come on other
 * threads: they are turned into posted updates, or into jobs on a serial thread, and the message
 * thread then reads the device's state or the pending alert afresh. Work that waits for the pedal
 * travels the other way, through runDeviceJob, and comes back to the editor page by a posted call.
 * Construction attaches the listeners last, and destruction detaches them first.
 */
#include "app/MainContentComponent.h"

#include "app/AppCommandManager.h"
#include "ui/AppFonts.h"
#include "ui/AppUndoManager.h"
#include "ui/AppUtils.h"
#include "ui/LanguageSetting.h"
#include "app/ShellDialogs.h"
#include "editor/EditorPageComponent.h"
#include "library/NewsPageComponent.h"
#include "ui/TNDialogComponent.h"
#include "link/AppSettings.h"
#include "link/DebugLog.h"

#include <stdexcept>
#include <string>

namespace
{
    // An update report with more entries than this gives only their number.
    constexpr int maxListedUpdates = 10;

    const ShellDialogs::JobRefusalTexts allInitializeRefusal {
        "ALL Initialize",
        "ALL Initialize did not start: no device is connected.",
        "ALL Initialize did not start: another operation is running on the device. Please try again when it has finished.",
        nullptr
    };

    // Throws when the factory is unset or returns null, so the rest of the class can use navBar
    // without a null check.
    std::unique_ptr<PageTabs> makeNavBar (const ShellServices& services)
    {
        auto built = services.createNavBar ? services.createNavBar() : nullptr;
        if (built == nullptr)
            throw std::invalid_argument ("The main content was given no navigation bar");
        return built;
    }

    // Asks for the existing manager only: when none has been created there is no modal component
    // to close, and nothing happens.
    void cancelAllModalComponents()
    {
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
            modal->cancelAllModalComponents();
    }
}

namespace
{
    using EditorPagePointer = juce::Component::SafePointer<EditorPageComponent>;

    // Runs the work on the editor page on the message thread, if the page is the real one and still there.
    void postToEditorPage (EditorPagePointer page, std::function<void (EditorPageComponent&)> work)
    {
        // The page pointer is looked at only inside the posted call, on the thread that owns the
        // components. It is null if the page has been deleted since, or if the caller's
        // dynamic_cast found a page of another type; the work is then dropped.
        juce::MessageManager::callAsync ([page, work = std::move (work)]
        {
            if (auto* editor = page.getComponent())
                work (*editor);
        });
    }
}

// The member initialisers rely on the declaration order in the header: services comes first,
// because makeNavBar and makePage read it. An exception from either ends the construction before
// any listener is attached.
MainContentComponent::MainContentComponent (ShellServices shellServices)
    : services (shellServices),
      navBar (makeNavBar (services)),
      effectPage (makePage (ShellPage::effect)),
      patchPage (makePage (ShellPage::patch)),
      editorPage (makePage (ShellPage::editor)),
      newsPage (makePage (ShellPage::news)),
      openDocument ([this] (const juce::String& target) { systemOpener.open (target); })
{
    addAndMakeVisible (*navBar);
    addAndMakeVisible (*effectPage);
    navBar->addChangeListener (this);
    // The size change calls resized(), which touches the bar and all four pages, so they must
    // exist by now.
    setSize (1280, 700);
    getCommandManager().registerAllCommandsForTarget (this);

    // Listening starts before the connection does, so the server information that the start brings
    // is not missed.
    services.server.addListener (this);
    serverStart.post ([&server = services.server] { server.start(); });
    services.device.addListener (this);
}

MainContentComponent::~MainContentComponent()
{
    // Leaving waits for calls to this content that are running on other threads.
    services.device.removeListener (this);
    // Both listeners are gone before shutdown() and stop(), so state changes caused by those calls
    // no longer reach an object that is being destroyed.
    services.server.removeListener (this);
    services.device.shutdown();
    // Gives a running start up to serverStartWaitMs (5000 ms) to end before stop() is called.
    // After a time-out the shut-down goes on with only a log line.
    if (! serverStart.waitUntilIdle (serverStartWaitMs))
        debugLog ("The server connection is still starting at shut-down\n");
    services.server.stop();
    navBar->removeChangeListener (this);
}

// Called from the member initialisers, so it may use services but not the members declared after
// the pages. It never returns null, which lets allPages() and getPage() hand out pages unchecked.
std::unique_ptr<juce::Component> MainContentComponent::makePage (ShellPage page)
{
    auto built = services.createPage ? services.createPage (page) : nullptr;
    if (built == nullptr)
        throw std::invalid_argument ("The main content was given no page " + std::to_string (static_cast<int> (page)));
    return built;
}

// Borrowed pointers, valid as long as this content; the unique_ptr members keep the ownership even
// while a page is not a child component.
std::array<juce::Component*, 4> MainContentComponent::allPages() const
{
    return { effectPage.get(), patchPage.get(), editorPage.get(), newsPage.get() };
}

// Children are painted over this, so the text shows only where the bar and the page leave it
// uncovered.
void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::white);
    g.setFont (getAppFont (juce::Font::plain, 16.0f));
    g.drawText ("Tonvara 3", getLocalBounds(), juce::Justification::centred, true);
}

// Sizes the pages that are not showing as well, so a tab switch needs no layout. At 1280 x 700
// each page gets 1280 x 602, starting at y = 98.
void MainContentComponent::resized()
{
    navBar->setBounds (0, 0, getWidth(), navBarHeight);
    for (auto* page : allPages())
        page->setBounds (0, navBarHeight, getWidth(), getHeight() - navBarHeight);
}

// With a page of another type there is no web view to wait for, but `then` is still posted rather
// than called here, so it does not run before this method returns.
void MainContentComponent::closeWebView (std::function<void()> then)
{
    if (auto* news = dynamic_cast<NewsPageComponent*> (newsPage.get()))
        news->closeWebView (std::move (then));
    else if (then != nullptr)
        juce::MessageManager::callAsync (std::move (then));
}

// A tab number without a case of its own gives the effect page, so the reference is always valid.
juce::Component& MainContentComponent::getPage (int tab)
{
    switch (tab)
    {
        case PageTabs::patchTab:  return *patchPage;
        case PageTabs::editorTab: return *editorPage;
        case PageTabs::newsTab:   return *newsPage;
        default:                                    return *effectPage;
    }
}

// Commands this content does not know go on to a parent that is a command target. If there is
// none, JUCE tries the application object, which handles Quit.
juce::ApplicationCommandTarget* MainContentComponent::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

// A new command needs an entry here, a case in getCommandInfo() and a case in perform().
void MainContentComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ showAbout, showPreferences, showManual, showDeviceSettings, showUpdateHistory,
                         allInitialize, undoLastAction });
}

// The command manager asks again when a menu is built or a shortcut is pressed, so names and
// active flags reflect the device and the page at that moment.
void MainContentComponent::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto general = "General";
    const auto isTmx4 = services.device.getDeviceId() == tmx4DeviceId;

    switch (id)
    {
        case showAbout:
            info.setInfo (juce::translate ("About"), "Shows about box", general, 0);
            break;
        case showPreferences:
            info.setInfo (juce::translate ("Preferences..."), "Shows the settings window", general, 0);
            info.addDefaultKeypress (',', juce::ModifierKeys::commandModifier);
            break;
        case showManual:
            // The name comes from the running application; the fixed text is for when there is no
            // application object.
            info.setInfo (juce::JUCEApplicationBase::getInstance() != nullptr
                              ? juce::JUCEApplicationBase::getInstance()->getApplicationName() + " " + juce::translate ("Manual")
                              : juce::String ("VORN Tonvara ") + juce::translate ("Manual"),
                          "Shows help docs", general, 0);
            info.addDefaultKeypress ('h', juce::ModifierKeys::commandModifier);
            break;
        case showDeviceSettings:
            info.setInfo (juce::translate ("Device Settings..."), "Shows the device settings window", general, 0);
            info.setActive (isTmx4);
            break;
        case showUpdateHistory:
            info.setInfo (juce::translate ("Update History"), "Shows app update info", general, 0);
            break;
        case allInitialize:
            info.setInfo (juce::translate ("ALL Initialize..."), "Initialize device settings", general, 0);
            info.setActive (isTmx4);
            break;
        case undoLastAction:
            info.setInfo (juce::translate ("Undo"), "Undo action", general, 0);
            info.addDefaultKeypress ('z', juce::ModifierKeys::commandModifier);
            // Undo is offered only while the patch page is the one shown and there is something to
            // undo. Both page checks match how switchToSelectedTab() shows and removes pages.
            info.setActive (patchPage->isVisible() && patchPage->getParentComponent() == this
                            && getUndoManager().canUndo());
            break;
        default:
            break;
    }
}

// Returning true marks the command as handled; false is for IDs that do not belong to this
// content.
bool MainContentComponent::perform (const InvocationInfo& invocation)
{
    switch (invocation.commandID)
    {
        case showAbout:          showAboutWindow(); return true;
        case showPreferences:    showPreferencesWindow(); return true;
        case showManual:         openManual(); return true;
        case showDeviceSettings: showDeviceSettingsWindow(); return true;
        case showUpdateHistory:  openUpdateHistory(); return true;
        case allInitialize:      askAllInitialize(); return true;
        case undoLastAction:     getUndoManager().undo(); return true;
        default:                 return false;
    }
}

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == navBar.get())
        switchToSelectedTab();
}

// Runs on the message thread. It removes every page before adding the selected one, so exactly one
// is a child afterwards, even if the same tab is selected again.
void MainContentComponent::switchToSelectedTab()
{
    const auto tab = navBar->getSelectedTab();
    for (auto* page : allPages())
    {
        page->setVisible (false);
        removeChildComponent (page);
    }
    addAndMakeVisible (getPage (tab));
    // The page just added lies on top of its siblings, so a visible spinner has to be raised
    // again. The false keeps it from taking the keyboard focus.
    if (loadingIndicator.getParentComponent() == this)
        loadingIndicator.toFront (false);

    // Without a connection no enter or leave job is queued. If the editor is open when the pedal
    // connects, applyDeviceState() queues the enter job instead.
    if (services.device.isConnected())
    {
        const EditorPagePointer editor (dynamic_cast<EditorPageComponent*> (editorPage.get()));
        if (tab == PageTabs::editorTab)
            runDeviceJob ([editor] (ShellDevice& device)
            {
                // The row is selected only after enterEditorPage() has returned, and by a posted
                // call, because this job runs off the message thread.
                device.enterEditorPage();
                postToEditorPage (editor, [] (EditorPageComponent& page) { page.selectEditingPatchRow (true); });
            });
        else
            runDeviceJob ([editor] (ShellDevice& device)
            {
                // Runs for each switch to a tab other than the editor, even when the editor was
                // not open before, as from the effect page to the news page.
                device.leaveEditorPage();
                postToEditorPage (editor, [] (EditorPageComponent& page) { page.clearPatchListSelection(); });
            });
    }
    // Whether Undo is active depends on the page shown, so the menus must look again.
    getCommandManager().commandStatusChanged();
}

// Passes no state along: applyDeviceState() reads it when it runs, so a late update shows the
// current state rather than an outdated one.
void MainContentComponent::deviceStateChanged()
{
    stateUpdate.post();
}

void MainContentComponent::deviceContentsChanged()
{
    contentsUpdate.post();
}

void MainContentComponent::effectsUpdated (std::vector<EffectUpdate> updates)
{
    showUpdateReport (updates);
}

void MainContentComponent::showUpdateReport (const std::vector<EffectUpdate>& updates)
{
    const auto report = makeUpdateReport (updates);
    showAlert (report.text, juce::translate ("Updated Effects"), report.height);
}

// Lists 1 to 10 updates line by line; for 0 or more than 10 it gives only the number, at the
// standard height. Three updates need 40 * 3 + 44 = 164 and ten need 444. For two the formula
// gives 124, equal to alertHeight, so the height grows without a jump from there.
MainContentComponent::UpdateReport MainContentComponent::makeUpdateReport (const std::vector<EffectUpdate>& updates)
{
    const auto n = static_cast<int> (updates.size());
    if (n == 0 || n > maxListedUpdates)
        return { juce::String (n) + " " + juce::translate ("Effects were successfully updated."), alertHeight };

    juce::String text;
    for (const auto& update : updates)
        text << juce::String::fromUTF8 (update.name.c_str()) << ": version "
             << juce::String::fromUTF8 (update.oldVersion.c_str()) << " to "
             << juce::String::fromUTF8 (update.newVersion.c_str()) << "\n\n";

    return { text, n <= 2 ? alertHeight : 40 * n + 44 };
}

// Only code 0 is shown to the user; other codes are ignored.
void MainContentComponent::fileSystemError (int code)
{
    if (code == 0)
        showAlert (juce::translate ("The number of files in device has exceeded the maximum limit."),
                   juce::translate ("Error"), alertHeight);
}

void MainContentComponent::repaintEffectPage()
{
    effectPage->repaint();
}

// Uses the same serial queue as the editor switches, so initialize does not overlap with entering
// or leaving the editor. Each call queues another initialize.
void MainContentComponent::serverInfoReceived()
{
    // The first initialize waits for the message thread: on the server's thread it would hold that
    // thread's broadcast, which the message thread waits for when this content leaves.
    runDeviceJob ([] (ShellDevice& device) { device.initialize(); });
}

void MainContentComponent::showAlert (const juce::String& message, const juce::String& title, int height)
{
    {
        // A newer alert replaces one that has not been shown yet. The lock must be released before
        // flush(), since showPendingAlert() takes the same non-recursive mutex.
        const std::scoped_lock lock (alertMutex);
        pendingAlert = Alert { message, title, height };
    }
    alertUpdate.post();
    // Only the message thread may flush here, because showing the alert creates components; other
    // threads rely on the post.
    if (juce::MessageManager::existsAndIsCurrentThread())
        alertUpdate.flush();
}

void MainContentComponent::showPendingAlert()
{
    std::optional<Alert> alert;
    {
        // The swap takes the alert and leaves pendingAlert empty, so a further update with nothing
        // new returns early. The lock is not held while the dialog opens, so other threads can
        // leave their next alert meanwhile.
        const std::scoped_lock lock (alertMutex);
        alert.swap (pendingAlert);
    }
    if (! alert)
        return;
    // Has to come before the launch, or the new dialog would be cancelled too.
    cancelAllModalComponents();
    TNDialogComponent::launch (std::make_unique<TNDialogComponent> (alert->message, true, false), alert->title,
                               alertWidth, alert->height);
}

// Reads the state once, so the spinner, the log and the switch agree even if another thread
// changes the device meanwhile.
void MainContentComponent::applyDeviceState()
{
    const auto state = services.device.getState();

    // Any state other than Loading ends the spinner, errors and disconnection included.
    if (state != DeviceState::Loading && loadingIndicator.isVisible())
    {
        loadingIndicator.setVisible (false);
        removeChildComponent (&loadingIndicator);
    }

    if (state == DeviceState::Error)
        debugLog ("State changed to <Error>: %s!\n", services.device.getLastError().c_str());
    else if (state != DeviceState::AllInitializing)
        debugLog ("State changed to <%s>!\n", deviceStateName (state));

    switch (state)
    {
        case DeviceState::Loading:
        {
            const auto w = getWidth();
            const auto h = getHeight();
            // In a 1280 x 700 content the spinner is at x = 0.25 * (1280 - 720) = 140 and y = 350
            // - 50 = 300. At widths up to 720 x is 0.
            loadingIndicator.setBounds (static_cast<int> (0.25 * (w - juce::jmin (w, 720))),
                                        static_cast<int> (0.5 * h - 50), 100, 100);
            addAndMakeVisible (loadingIndicator);
            break;
        }
        case DeviceState::UpgradingFx:
            // Nothing in this method closes the dialog on Connected; the update report does, or
            // the Disconnected case below.
            TNDialogComponent::launch (std::make_unique<TNDialogComponent> (juce::translate ("Updating Effects..."),
                                                                            false, false),
                                       juce::translate ("VORN Tonvara"), alertWidth, alertHeight);
            break;
        case DeviceState::Connected:
            // The user may have opened the editor while no pedal was connected, when
            // switchToSelectedTab() queues no job, so the device is told here.
            if (editorPage->isVisible() && editorPage->getParentComponent() == this)
            {
                const EditorPagePointer editor (dynamic_cast<EditorPageComponent*> (editorPage.get()));
                runDeviceJob ([editor] (ShellDevice& device)
                {
                    device.enterEditorPage();
                    postToEditorPage (editor, [] (EditorPageComponent& page) { page.selectEditingPatchRow (false); });
                });
                editorPage->repaint();
            }
            effectPage->repaint();
            getCommandManager().commandStatusChanged();
            break;
        case DeviceState::Disconnected:
            // Closes dialogs that concern the pedal that has gone, along with any others that are
            // open.
            cancelAllModalComponents();
            getCommandManager().commandStatusChanged();
            break;
        case DeviceState::AllInitializing:
            for (auto* page : allPages())
                page->repaint();
            break;
        // These states need nothing more than the repaint of the selected page after the switch.
        case DeviceState::Offline:
        case DeviceState::Unloading:
        case DeviceState::Error:
            break;
    }

    // The pages draw the state notice.
    getPage (navBar->getSelectedTab()).repaint();
}

// The job holds a reference to the device and not to this content, so the device must outlive the
// queued jobs. May be called from any thread that can post to deviceJobs, as serverInfoReceived()
// does from the server's.
void MainContentComponent::runDeviceJob (std::function<void (ShellDevice&)> job)
{
    deviceJobs.post ([&device = services.device, job = std::move (job)] { job (device); });
}

void MainContentComponent::showAboutWindow()
{
    ShellDialogs::launchAbout (services.device);
}

void MainContentComponent::showPreferencesWindow()
{
    ShellDialogs::launchPreferences();
}

void MainContentComponent::showDeviceSettingsWindow()
{
    ShellDialogs::launchDeviceSettings();
}

// The callback captures the device and not `this`, so an answer given after this content is gone
// does not touch it.
void MainContentComponent::askAllInitialize()
{
    // Asynchronous, so no modal loop runs inside the command; the job starts when the user answers.
    auto& device = services.device;
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, juce::translate ("ALL Initialize?"),
                                        juce::translate ("Are you sure you want to restore default settings and patches on this device?"),
                                        {}, {}, nullptr,
                                        juce::ModalCallbackFunction::create ([&device] (int result)
                                                                             {
                                                                                 // 0 is Cancel, and also the result when
                                                                                 // cancelAllModalComponents() closes the box, so a
                                                                                 // disconnection or a new alert never starts the
                                                                                 // reset.
                                                                                 if (result == 0)
                                                                                     return;
                                                                                 const auto tell = [] (DeviceJobStart refused)
                                                                                 {
                                                                                     ShellDialogs::postJobRefusal (refused, allInitializeRefusal);
                                                                                 };
                                                                                 // The same function receives the answer returned at
                                                                                 // once and any answer the device reports later
                                                                                 // through the callback, so both use the same texts.
                                                                                 tell (device.allInitialize (tell));
                                                                             }));
}

// Does nothing when there is no guide for the language or its file is not on disk.
void MainContentComponent::openManual()
{
    const auto language = getRunLanguage().toStdString();
    const auto path = AppUtils::GetReferenceGuidePath (language);
    if (! path.empty() && juce::File (juce::String::fromUTF8 (path.c_str())).existsAsFile())
        openDocument (juce::String::fromUTF8 (path.c_str()));
}

// Every language other than "en" gets the JP document.
void MainContentComponent::openUpdateHistory()
{
    const auto document = getRunLanguage() != "en" ? "EffectUpateHistory/Effect_Update_History_JP.pdf"
                                                             : "EffectUpateHistory/Effect_Update_History_EN.pdf";
    // The archive address follows the server address in use now. The document path is appended as
    // it stands, with no slash added between them.
    const auto archive = ServerUrls::forAddress (getServerAddress()).archiveBaseUrl;
    openDocument (juce::String::fromUTF8 (archive.c_str()) + document);
}
