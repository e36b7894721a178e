#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dialog windows that the main content opens from its commands. Each is launched
// asynchronously (modal to the application, the call returns at once) and closes with Escape.
class ShellDevice;
enum class DeviceJobStart;

namespace ShellDialogs
{
    // The About box describes the device's pedal as it is when the box opens.
    void launchAbout (ShellDevice& device);
    void launchPreferences();
    void launchDeviceSettings();

    // The untranslated texts of a notice that says why a device job did not start.
    struct JobRefusalTexts
    {
        const char* title;
        const char* notConnected;
        const char* busy;
        const char* patchTooLong; // null for a job that backs up no patches
    };
    // Tells the user why the job they chose did not start (nothing when it started); posted, so no
    // dialog opens inside the callback that asked.
    void postJobRefusal (DeviceJobStart refused, const JobRefusalTexts& texts);
}
