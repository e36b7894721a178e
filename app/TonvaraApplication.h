#pragma once

#include "app/InstanceLock.h"
#include "app/MainWindow.h"
#include "app/LaunchOptions.h"
#include "app/QuitSequence.h"
#include "app/RaiseRequestPipe.h"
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
    // The toolkit's own check of a running copy is machine-wide (any user's copy counts): one copy
    // per settings folder is checked in initialise instead (InstanceLock).
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;

    MainWindow* getMainWindow() const { return mainWindow.get(); }

    static inline const juce::String applicationName { "VORN Tonvara" };
    static inline const juce::String applicationVersion { "4.0.0.54" };

    // The exit status of a start that finds a copy running with the same settings folder.
    static constexpr int alreadyRunningExitCode = 3;

    // The folder of the settings file; one copy runs per folder.
    static juce::File getSettingsFolder();
    // The pipe in it by which a second start asks the running copy to come forward.
    static juce::File getRaiseRequestPipe();

    // Reads "language" from the settings (storing "en" on the first start and writing the value
    // back on every start) and installs the Japanese translation table for "ja". Returns the
    // language.
    static juce::String openSettingsAndLanguage (juce::ApplicationProperties& settings);
    // The same without writing anything: the language and its table for this run.
    static juce::String readSettingsLanguage (juce::ApplicationProperties& settings);

    // Installs the Japanese translation table from the bundle resources, or clears the table.
    static void installTranslations (bool japanese);

    // The navigation bar's tab of a page named at launch.
    static int tabOf (LaunchOptions::Page page);

private:
    void quitOnceWebViewIsClosed();
    // A copy runs with the same settings folder: says so (standard error, and a notice unless the run
    // is scripted or has no display), asks that copy to come forward, and ends.
    void endAsSecondCopy (const LaunchOptions& options);
    void bringWindowForward();

    std::unique_ptr<InstanceLock> instanceLock; // released last, once the settings are written
    std::unique_ptr<RaiseRequestPipe> raiseRequests;
    std::unique_ptr<MainWindow> mainWindow;
    AppSettingsOwner appProperties; // the process-wide settings object, released after the window
    std::unique_ptr<QuitSequence> quitSequence;
    std::unique_ptr<WindowScreenshot> screenshot;
    std::unique_ptr<SimulatedRig> simulatedRig; // with --simulated-pedal
    std::unique_ptr<RigReport> rigReport;       // with --simulated-pedal and --rig-report
    juce::Component::SafePointer<juce::DialogWindow> secondCopyNotice; // deletes itself when closed
    int exitCode = 0;
};
