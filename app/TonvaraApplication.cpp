/*
 * Starts and ends the application. A start takes the lock on the settings folder, opens the
 * settings, puts the simulated pedal in place if asked, then builds the quit sequence, the window
 * and the helpers around it. If another copy holds the lock, none of these is built and the run
 * ends through endAsSecondCopy. A quit passes from systemRequestedQuit through the quit sequence
 * to the closing of the web view, then to the toolkit's quit and shutdown. The order at both ends
 * matters, because the helpers reach into the window, the device and the rig.
 */
#include "app/TonvaraApplication.h"

#include "app/MainContentComponent.h"
#include "app/WindowPlaces.h"
#include "device/TN.h"
#include "link/AppSettings.h"
#include "link/DebugLog.h"
#include "ui/AppUtils.h"
#include "ui/LanguageSetting.h"
#include "ui/TNDialogComponent.h"
#include "ui/TonvaraLookAndFeel.h"

#include <cstdio>

TonvaraApplication::~TonvaraApplication()
{
    appProperties.reset();
    mainWindow.reset();
}

juce::File TonvaraApplication::getSettingsFolder()
{
    return makeAppSettingsOptions().getDefaultFile().getParentDirectory();
}

juce::File TonvaraApplication::getRaiseRequestPipe()
{
    return getSettingsFolder().getChildFile (applicationName + ".raise");
}

juce::String TonvaraApplication::readSettingsLanguage (juce::ApplicationProperties& settings)
{
    const auto* user = settings.getUserSettings();
    // A missing settings object and a missing key both give noLanguageSetting, so both take the
    // language from AppUtils::GetLanguage below.
    auto language = user != nullptr ? user->getValue (SettingsKeys::language, noLanguageSetting) : noLanguageSetting;
    if (language == noLanguageSetting)
        language = juce::String::fromUTF8 (AppUtils::GetLanguage().c_str());

    setRunLanguage (language);
    installTranslations (language == "ja");
    return language;
}

juce::String TonvaraApplication::openSettingsAndLanguage (juce::ApplicationProperties& settings)
{
    // The read also sets the run's language and table; the write is kept out of it so that a
    // second copy can use the read alone.
    const auto language = readSettingsLanguage (settings);
    if (auto* user = settings.getUserSettings())
        user->setValue (SettingsKeys::language, language);
    return language;
}

void TonvaraApplication::installTranslations (bool japanese)
{
    if (! japanese)
    {
        // Without a table, juce::translate returns the text it is given.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        return;
    }

    const auto path = juce::String::fromUTF8 (AppUtils::GetLocalizationFile().c_str());
    // setCurrentMappings takes ownership of the raw pointer. The false makes the lookup of keys
    // case-sensitive. If the file is missing, the table in use before stays as it is.
    if (path.isNotEmpty() && juce::File (path).existsAsFile())
        juce::LocalisedStrings::setCurrentMappings (std::make_unique<juce::LocalisedStrings> (juce::File (path), false).release());
}

int TonvaraApplication::tabOf (LaunchOptions::Page page)
{
    switch (page)
    {
        case LaunchOptions::Page::effect: return PageTabs::effectTab;
        case LaunchOptions::Page::patch: return PageTabs::patchTab;
        case LaunchOptions::Page::editor: return PageTabs::editorTab;
        case LaunchOptions::Page::news: return PageTabs::newsTab;
    }
    return PageTabs::effectTab;
}

void TonvaraApplication::initialise (const juce::String& commandLine)
{
    const auto options = LaunchOptions::parse (commandLine);
    if (options.debugLog)
        setDebugLogSink ([] (const std::string& line) { std::fprintf (stderr, "%s\n", line.c_str()); });

    // Before anything reads or writes the settings folder's files.
    instanceLock = std::make_unique<InstanceLock> (getSettingsFolder(), getApplicationName());
    // Returning here leaves the window, quit sequence and rig null, so systemRequestedQuit and
    // shutdown must cope with null members.
    if (instanceLock->getOutcome() == InstanceLock::Outcome::heldElsewhere)
    {
        endAsSecondCopy (options);
        return;
    }
    // An unavailable lock does not stop the start, but this copy then opens no pipe for raise
    // requests, as that needs the outcome held.
    if (instanceLock->getOutcome() == InstanceLock::Outcome::unavailable)
        std::fprintf (stderr, "VORN Tonvara cannot make sure that no other copy runs with its settings: %s\n",
                      instanceLock->getProblem().c_str());

    // The settings object comes with its storage ("VORN Tonvara.settings" in ~/.config/VORN Tonvara).
    appProperties = takeAppSettings();
    openSettingsAndLanguage (appProperties != nullptr ? *appProperties : *getAppSettings());

    // The stand-ins come first: the device model and the server connection are built on first use,
    // on their ports and from the server address setting.
    if (options.simulatedPedal)
    {
        // The rig points settings at its own server, so the settings must be open by now, and
        // ShellServices::process must not have been called yet.
        simulatedRig = std::make_unique<SimulatedRig> (SimulatedRig::Options { options.simulatedModel, options.newerVersions });
        TNConfig config;
        config.ports = simulatedRig->getPorts();
        if (! TN::configureInstance (std::move (config)))
            debugLog ("The device model exists already: the simulated pedal is not used\n");
    }

    const auto services = ShellServices::process();
    // Built before the window, so a quit asked for once the window exists goes through the
    // sequence and not straight to quit().
    quitSequence = std::make_unique<QuitSequence> (services.device, [this] { quitOnceWebViewIsClosed(); });
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), services);
    if (instanceLock->getOutcome() == InstanceLock::Outcome::held)
        raiseRequests = std::make_unique<RaiseRequestPipe> (getRaiseRequestPipe(), [this] { bringWindowForward(); });
    if (options.page.has_value())
        if (auto* content = mainWindow->getMainContent())
            content->getNavBar().selectTab (tabOf (*options.page));

    if (options.rigReport != juce::File())
    {
        if (simulatedRig == nullptr)
            debugLog ("The rig report is written only with the simulated pedal\n");
        else
            rigReport = std::make_unique<RigReport> (options.rigReport, [this]
            {
                // Runs whenever RigReport asks for a report, so the window is looked up anew each
                // time; without one, "window" is a null value. The var made from the released
                // pointer takes over the object by reference count.
                auto report = std::make_unique<juce::DynamicObject>();
                report->setProperty ("pedal", simulatedRig->describePedal());
                auto* content = mainWindow != nullptr ? mainWindow->getMainContent() : nullptr;
                report->setProperty ("window", content != nullptr ? WindowPlaces::describe (*content) : juce::var());
                return juce::var (report.release());
            });
    }

    if (options.screenshot != juce::File())
    {
        // Copied into the lambda because it outlives this block; device is captured by reference,
        // so shutdown drops the screenshot before the window and its services' users go. Without
        // the simulated pedal the condition holds at once.
        const auto waitForPedal = options.simulatedPedal;
        auto& device = services.device;
        screenshot = std::make_unique<WindowScreenshot> (
            *mainWindow, options.screenshot,
            [waitForPedal, &device] { return ! waitForPedal || device.isConnected(); },
            [this] (bool written)
            {
                // If the pedal does not connect within the 40000 ms limit, the picture is still
                // written but written is false, so the process ends with 1.
                exitCode = written ? 0 : 1;
                systemRequestedQuit();
            });
    }
}

void TonvaraApplication::endAsSecondCopy (const LaunchOptions& options)
{
    // Set before any of the ways out below, so that shutdown reports 3 whether or not a notice is
    // shown.
    exitCode = alreadyRunningExitCode;
    std::fprintf (stderr, "VORN Tonvara is already running with the settings in %s\n",
                  getSettingsFolder().getFullPathName().toRawUTF8());
    RaiseRequestPipe::ask (getRaiseRequestPipe());

    const bool scripted = options.screenshot != juce::File() || options.rigReport != juce::File();
    if (scripted || juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        quit();
        return;
    }

    // Read only: the settings belong to the running copy.
    readSettingsLanguage (*getAppSettings());
    // No main window is made on this path, so the look is set here, before the notice is built.
    // The text below is translated after readSettingsLanguage has installed the table.
    auto& look = TonvaraLookAndFeel::getInstance();
    look.setUsingNativeAlertWindows (false);
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    const auto text = juce::translate ("VORN Tonvara is already running.");
    secondCopyNotice = TNDialogComponent::launch (std::make_unique<TNDialogComponent> (text, true, false), getApplicationName(),
                                                  MainContentComponent::alertWidth, MainContentComponent::alertHeight);
    if (secondCopyNotice == nullptr)
    {
        quit();
        return;
    }
    // The callback ignores the dialog's result: however the notice is closed, the run ends. It
    // captures nothing, so it does not depend on this object, and the modal manager owns it.
    juce::ModalComponentManager::getInstance()->attachCallback (secondCopyNotice, juce::ModalCallbackFunction::create ([] (int)
    {
        juce::JUCEApplicationBase::quit();
    }));
}

void TonvaraApplication::bringWindowForward()
{
    debugLog ("Asked to come forward by another start\n");
    if (mainWindow == nullptr)
        return;
    // A minimised window is restored first; toFront (true) then also asks for the keyboard focus.
    if (mainWindow->isMinimised())
        mainWindow->setMinimised (false);
    mainWindow->toFront (true);
    // An open dialog stays in front of the window it belongs to.
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
        modal->bringModalComponentsToFront();
}

void TonvaraApplication::systemRequestedQuit()
{
    // There is no sequence in a second copy, which has no device to disconnect, so the quit is
    // direct.
    if (quitSequence != nullptr)
        quitSequence->request();
    else
        quit();
}

void TonvaraApplication::quitOnceWebViewIsClosed()
{
    // The web view goes while the message loop runs: once it has stopped, a message of the view's
    // helper on its way would never arrive, and destroying the view waits for it.
    auto* content = mainWindow != nullptr ? mainWindow->getMainContent() : nullptr;
    // quit() is called from closeWebView's callback, not after the call, so the message loop keeps
    // running until the view has gone. With no content there is nothing to wait for.
    if (content != nullptr)
        content->closeWebView ([] { juce::JUCEApplicationBase::quit(); });
    else
        quit();
}

void TonvaraApplication::shutdown()
{
    // A notice still open (an interrupt ended the run) goes while the toolkit is still there.
    secondCopyNotice.deleteAndZero();
    // These three go before the window and the rig: a raise request uses the window, the
    // screenshot holds a reference to it, and the report's lambda reads both.
    raiseRequests.reset();
    screenshot.reset();
    rigReport.reset();
    // The quit's disconnect ends first: the main content shuts the device down when it goes.
    quitSequence.reset();
    // The window goes before the rig, since the device it shuts down may be using the rig's ports.
    // The rig goes before the settings object, so that the settings it puts back are still saved.
    mainWindow.reset();
    simulatedRig.reset();

    // Writes what is not saved yet and releases the settings object; then the folder is free.
    appProperties.reset();
    instanceLock.reset();
    // The status is 0 for a normal run, 1 for a failed screenshot and 3 for a second copy.
    setApplicationReturnValue (exitCode);
}
