#pragma once

#include "app/MainWindow.h"
#include "app/LaunchOptions.h"
#include "app/QuitSequence.h"
#include "app/RigReport.h"
#include "app/SimulatedRig.h"
#include "app/WindowScreenshot.h"
#include "link/AppSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The application object: settings and language at start, the main window, and the quit order.
class TonvaraApplication : public juce::JUCEApplication
{
public:
    using AsyncQuitRetrier = QuitSequence::AsyncQuitRetrier;

    TonvaraApplication() = default;
    ~TonvaraApplication() override;

    const juce::String getApplicationName() override { return applicationName; }
    const juce::String getApplicationVersion() override { return applicationVersion; }
    // One instance at a time, except for scripted runs (--screenshot, --rig-report), which may run
    // beside one.
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;

    MainWindow* getMainWindow() const { return mainWindow.get(); }

    static inline const juce::String applicationName { "VORN Tonvara" };
    static inline const juce::String applicationVersion { "4.0.0.54" };

    // Reads "language" from the settings (storing "en" on the first start and writing the value
    // back on every start) and installs the Japanese translation table for "ja". Returns the
    // language.
    static juce::String openSettingsAndLanguage (juce::ApplicationProperties& settings);

    // Installs the Japanese translation table from the bundle resources, or clears the table.
    static void installTranslations (bool japanese);

    // The navigation bar's tab of a page named at launch.
    static int tabOf (LaunchOptions::Page page);

private:
    void quitOnceWebViewIsClosed();

    std::unique_ptr<MainWindow> mainWindow;
    AppSettingsOwner appProperties; // the process-wide settings object, released after the window
    std::unique_ptr<QuitSequence> quitSequence;
    std::unique_ptr<WindowScreenshot> screenshot;
    std::unique_ptr<SimulatedRig> simulatedRig; // with --simulated-pedal
    std::unique_ptr<RigReport> rigReport;       // with --simulated-pedal and --rig-report
    int exitCode = 0;
};
