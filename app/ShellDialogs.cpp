#include "app/ShellDialogs.h"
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

        juce::String applicationVersion()
        {
            auto* app = juce::JUCEApplicationBase::getInstance();
            return app != nullptr ? app->getApplicationVersion() : juce::String();
        }
    }

    void launchAbout()
    {
        launchDialogWindow (std::make_unique<DialogPlaceholder> (juce::StringArray { "VORN Tonvara",
                                                                         "Application Version: " + applicationVersion() },
                                                     700, 400),
                juce::translate ("About"), Palette::windowTitle, true);
    }

    void launchPreferences()
    {
        launchDialogWindow (std::make_unique<DialogPlaceholder> (juce::StringArray { juce::translate ("Preferences") }, 535, 350),
                juce::translate ("Preferences"), dialogBackground, true);
    }

    void launchDeviceSettings()
    {
        launchDialogWindow (std::make_unique<DeviceSettingsComponent> (*TN::getInstance()), juce::translate ("Device Settings"),
                            dialogBackground, true);
    }
}
