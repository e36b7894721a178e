/*
 * Shows the stored settings in two tick boxes and a pair of language radio buttons, and writes a
 * change back as soon as a button reports it. The constructor fills the buttons from the settings
 * first and registers as their listener afterwards, so that showing a stored value does not write
 * it again. A language choice also swaps JUCE's process-wide translation table and then shows the
 * restart notice. Without a settings file the tick boxes read as on and changes are dropped.
 */
#include "app/SettingsComponent.h"

#include "link/AppSettings.h"
#include "link/Constants.h"
#include "ui/AppFonts.h"
#include "ui/AppUtils.h"
#include "ui/ControlStyle.h"
#include "ui/LanguageSetting.h"
#include "ui/Palette.h"

namespace
{
    constexpr int languageGroup = 1234;

    // Null when there are no application settings or they have no user file, so the result must be
    // checked before use.
    juce::PropertiesFile* userSettings()
    {
        auto* settings = getAppSettings();
        return settings != nullptr ? settings->getUserSettings() : nullptr;
    }

    // A missing key counts as true, so both notices are on until the user turns them off.
    bool readFlag (const juce::String& key)
    {
        auto* user = userSettings();
        return user == nullptr || user->getBoolValue (key, true);
    }

    void writeSetting (const juce::String& key, const juce::var& value)
    {
        if (auto* user = userSettings())
            user->setValue (key, value);
    }

    // JUCE takes ownership of the table passed to setCurrentMappings and deletes the one it
    // replaces. When no file is named or it does not exist, the mappings in force stay as they
    // are.
    void installJapaneseTable()
    {
        const juce::File table (juce::String (AppUtils::GetLocalizationFile()));
        if (AppUtils::GetLocalizationFile().empty() || ! table.existsAsFile())
            return;
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (table, false));
    }
}

SettingsComponent::SettingsComponent()
{
    // The texts are translated when the notice is shown, not here. buttonClicked changes the
    // mappings first, so the notice already uses the language just chosen.
    showRestartNotice = []
    {
        juce::NativeMessageBox::showAsync (juce::MessageBoxOptions()
                                               .withIconType (juce::MessageBoxIconType::InfoIcon)
                                               .withTitle (juce::translate ("Language"))
                                               .withMessage (juce::translate ("Changing language requires application restart to take affect"))
                                               .withButton (juce::translate ("OK")),
                                           nullptr);
    };

    for (auto* box : { &notifyAppButton, &notifyFirmwareButton })
    {
        ControlStyle::styleTickBox (*box);
        addAndMakeVisible (*box);
    }

    const std::tuple<juce::Label*, const char*, float> labels[] = {
        { &notifyAppLabel, "Notify me when a new version of Tonvara is available", 15.0f },
        { &notifyFirmwareLabel, "Notify me when a new version of firmware is available", 15.0f },
        { &languageHeading, "LANGUAGE", 17.0f },
        { &optionsHeading, "OPTIONS", 17.0f }
    };
    // The English texts are the translation keys. They are looked up once, while the component is
    // built, so a window that is open keeps its labels when the language changes.
    for (const auto& [label, text, height] : labels)
    {
        ControlStyle::styleLabel (*label, juce::translate (text), getAppFont (juce::Font::plain, height),
                                  juce::Justification::centredLeft);
        addAndMakeVisible (*label);
    }

    englishButton.setButtonText ("English");
    japaneseButton.setButtonText (juce::translate ("Japanese"));
    for (auto* radio : { &englishButton, &japaneseButton })
    {
        ControlStyle::styleRadioButton (*radio, languageGroup);
        addAndMakeVisible (*radio);
    }

    (getLanguageSetting ("en") == "ja" ? japaneseButton : englishButton).setToggleState (true, juce::dontSendNotification);
    notifyAppButton.setToggleState (readFlag (SettingsKeys::notifyNewApp), juce::dontSendNotification);
    notifyFirmwareButton.setToggleState (readFlag (SettingsKeys::notifyNewFirmware), juce::dontSendNotification);

    for (juce::Button* button : { static_cast<juce::Button*> (&notifyAppButton), static_cast<juce::Button*> (&notifyFirmwareButton),
                                  static_cast<juce::Button*> (&englishButton), static_cast<juce::Button*> (&japaneseButton) })
        button->addListener (this);
    // Setting the size calls resized(), which places the children.
    setSize (535, 350);
}

SettingsComponent::~SettingsComponent()
{
    for (juce::Button* button : { static_cast<juce::Button*> (&notifyAppButton), static_cast<juce::Button*> (&notifyFirmwareButton),
                                  static_cast<juce::Button*> (&englishButton), static_cast<juce::Button*> (&japaneseButton) })
        button->removeListener (this);
}

// The buttons are told apart by address. A tick box writes its new state whether on or off. A
// language button acts only while it is on: in a radio group, the button being switched off can
// report a click too, and acting on that would store the language the user has just left.
void SettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == &notifyAppButton)
        writeSetting (SettingsKeys::notifyNewApp, notifyAppButton.getToggleState());
    else if (button == &notifyFirmwareButton)
        writeSetting (SettingsKeys::notifyNewFirmware, notifyFirmwareButton.getToggleState());
    else if (button == &englishButton && englishButton.getToggleState())
    {
        writeSetting (SettingsKeys::language, "en");
        // With no mappings, juce::translate returns its key unchanged, and the keys are the
        // English texts.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        showRestartNotice();
    }
    else if (button == &japaneseButton && japaneseButton.getToggleState())
    {
        writeSetting (SettingsKeys::language, "ja");
        installJapaneseTable();
        showRestartNotice();
    }
}

void SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void SettingsComponent::resized()
{
    // Fixed positions for the constructor's 535 by 350 size. A label starts one pixel above its
    // box so that their centres meet: 71 + 18 / 2 and 70 + 20 / 2 are both 80.
    notifyAppButton.setBounds (68, 71, 18, 18);
    notifyFirmwareButton.setBounds (68, 115, 18, 18);
    notifyAppLabel.setBounds (88, 70, 320, 20);
    notifyFirmwareLabel.setBounds (88, 114, 320, 20);
    languageHeading.setBounds (54, 170, 320, 20);
    optionsHeading.setBounds (54, 35, 200, 20);
    englishButton.setBounds (68, 215, 160, 22);
    japaneseButton.setBounds (198, 215, 160, 22);
}
