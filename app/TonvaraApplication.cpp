#include "app/TonvaraApplication.h"

#include "app/MainContentComponent.h"
#include "app/WindowPlaces.h"
#include "ui/AppUtils.h"
#include "link/DebugLog.h"

#include <cstdio>
#include "ui/LanguageSetting.h"
#include "device/TN.h"
#include "link/AppSettings.h"

TonvaraApplication::~TonvaraApplication()
{
    appProperties.reset();
    mainWindow.reset();
}

bool TonvaraApplication::moreThanOneInstanceAllowed()
{
    const auto options = LaunchOptions::parse (getCommandLineParameters());
    return options.screenshot != juce::File() || options.rigReport != juce::File();
}

juce::String TonvaraApplication::openSettingsAndLanguage (juce::ApplicationProperties& settings)
{
    auto* user = settings.getUserSettings();

    auto language = user != nullptr ? user->getValue (SettingsKeys::language, noLanguageSetting) : noLanguageSetting;
    if (language == noLanguageSetting)
        language = juce::String::fromUTF8 (AppUtils::GetLanguage().c_str());
    if (user != nullptr)
        user->setValue (SettingsKeys::language, language);

    setRunLanguage (language);
    installTranslations (language == "ja");
    return language;
}

void TonvaraApplication::installTranslations (bool japanese)
{
    if (! japanese)
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        return;
    }

    const auto path = juce::String::fromUTF8 (AppUtils::GetLocalizationFile().c_str());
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

    // The settings object comes with its storage ("VORN Tonvara.settings" in ~/.config/VORN Tonvara).
    appProperties = takeAppSettings();
    openSettingsAndLanguage (appProperties != nullptr ? *appProperties : *getAppSettings());

    // The stand-ins come first: the device model and the server connection are built on first use,
    // on their ports and from the server address setting.
    if (options.simulatedPedal)
    {
        simulatedRig = std::make_unique<SimulatedRig> (SimulatedRig::Options { options.simulatedModel, options.newerVersions });
        TNConfig config;
        config.ports = simulatedRig->getPorts();
        if (! TN::configureInstance (std::move (config)))
            debugLog ("The device model exists already: the simulated pedal is not used\n");
    }

    const auto services = ShellServices::process();
    quitSequence = std::make_unique<QuitSequence> (services.device, [this] { quitOnceWebViewIsClosed(); });
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), services);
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
                auto report = std::make_unique<juce::DynamicObject>();
                report->setProperty ("pedal", simulatedRig->describePedal());
                auto* content = mainWindow != nullptr ? mainWindow->getMainContent() : nullptr;
                report->setProperty ("window", content != nullptr ? WindowPlaces::describe (*content) : juce::var());
                return juce::var (report.release());
            });
    }

    if (options.screenshot != juce::File())
    {
        const auto waitForPedal = options.simulatedPedal;
        auto& device = services.device;
        screenshot = std::make_unique<WindowScreenshot> (
            *mainWindow, options.screenshot,
            [waitForPedal, &device] { return ! waitForPedal || device.isConnected(); },
            [this] (bool written)
            {
                exitCode = written ? 0 : 1;
                systemRequestedQuit();
            });
    }
}

void TonvaraApplication::systemRequestedQuit()
{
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
    if (content != nullptr)
        content->closeWebView ([] { juce::JUCEApplicationBase::quit(); });
    else
        quit();
}

void TonvaraApplication::shutdown()
{
    screenshot.reset();
    rigReport.reset();
    // The quit's disconnect ends first: the main content shuts the device down when it goes.
    quitSequence.reset();
    mainWindow.reset();
    simulatedRig.reset();

    // Writes what is not saved yet and releases the settings object.
    appProperties.reset();
    setApplicationReturnValue (exitCode);
}
