/*
 * Builds the content of each dialog and hands its ownership to a common launcher, and turns the
 * reason a device job was refused into a posted notice.
 */
#include "app/ShellDialogs.h"
#include "app/AboutComponent.h"
#include "app/SettingsComponent.h"
#include "app/ShellServices.h"
#include "ui/Palette.h"

#include "device/TN.h"
#include "editor/DeviceSettingsComponent.h"
#include "ui/DialogLauncher.h"
#include "ui/TNDialogComponent.h"

namespace ShellDialogs
{
    namespace
    {
        const juce::Colour dialogBackground (28, 32, 38);
    }

    void launchAbout (ShellDevice& device)
    {
        launchDialogWindow (std::make_unique<AboutComponent> (device.getDeviceId(), device.getModelName(), device.getFirmwareVersion()),
                            juce::translate ("About"), Palette::windowTitle, true);
    }

    void launchPreferences()
    {
        launchDialogWindow (std::make_unique<SettingsComponent>(), juce::translate ("Preferences"), dialogBackground, true);
    }

    void launchDeviceSettings()
    {
        // The dialog works on the process-wide model by reference, so the model must exist by now
        // and outlive the window.
        launchDialogWindow (std::make_unique<DeviceSettingsComponent> (*TN::getInstance()), juce::translate ("Device Settings"),
                            dialogBackground, true);
    }

    void postJobRefusal (DeviceJobStart refused, const JobRefusalTexts& texts)
    {
        if (refused == DeviceJobStart::started)
            return;
        // Busy is the fallback text. It also serves patchTooLong when the job has no text for
        // that: a null patchTooLong must not reach juce::translate. A new DeviceJobStart value
        // would show the busy text too until it gets a branch here.
        const char* untranslated = texts.busy;
        if (refused == DeviceJobStart::notConnected)
            untranslated = texts.notConnected;
        else if (refused == DeviceJobStart::patchTooLong && texts.patchTooLong != nullptr)
            untranslated = texts.patchTooLong;
        const auto text = juce::translate (untranslated);
        TNDialogComponent::postNotice (text, juce::translate (texts.title));
    }
}
