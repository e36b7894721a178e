#include "app/ShellDialogs.h"
#include "app/AboutComponent.h"
#include "app/SettingsComponent.h"
#include "app/ShellServices.h"
#include "ui/Palette.h"

#include "device/TN.h"
#include "editor/DeviceSettingsComponent.h"
#include "ui/AppFonts.h"
#include "ui/DialogLauncher.h"

namespace ShellDialogs
{
    namespace
    {
        const juce::Colour dialogBackground (28, 32, 38);

        // Holds the place of a dialog's contents that are not part of the application yet.
        class DialogPlaceholder : public juce::Component
        {
        public:
            DialogPlaceholder (juce::StringArray linesToShow, int width, int height) : lines (std::move (linesToShow))
            {
                setSize (width, height);
            }

            void paint (juce::Graphics& g) override
            {
                g.fillAll (dialogBackground);
                g.setColour (Palette::text);
                auto area = getLocalBounds().withSizeKeepingCentre (getWidth() - 40, 24 * lines.size());
                for (int i = 0; i < lines.size(); ++i)
                {
                    g.setFont (getAppFont (i == 0 ? juce::Font::bold : juce::Font::plain, i == 0 ? 18.0f : 14.0f));
                    g.drawText (lines[i], area.removeFromTop (24), juce::Justification::centred, true);
                }
            }

        private:
            juce::StringArray lines;
        };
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
        launchDialogWindow (std::make_unique<DeviceSettingsComponent> (*TN::getInstance()), juce::translate ("Device Settings"),
                            dialogBackground, true);
    }
}
