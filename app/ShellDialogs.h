#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dialog windows that the main content opens from its commands. Each is launched
// asynchronously (modal to the application, the call returns at once) and closes with Escape.
class ShellDevice;

namespace ShellDialogs
{
    // The About box describes the device's pedal as it is when the box opens.
    void launchAbout (ShellDevice& device);
    void launchPreferences();
    void launchDeviceSettings();
}
