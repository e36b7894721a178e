#pragma once

#include "ui/RTImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The Preferences' content: the two update-notice settings and the interface language. A setting
// is written as soon as its button changes; a language takes full effect at the next start.
class SettingsComponent : public juce::Component, private juce::Button::Listener, private juce::TextEditor::Listener
{
public:
    SettingsComponent();
    ~SettingsComponent() override;

    // Tells the user that the language changes at the next start; tests replace it.
    void setRestartNoticeShower (std::function<void()> shower) { showRestartNotice = std::move (shower); }

    RTImageButton& getNotifyAppButton() { return notifyAppButton; }
    RTImageButton& getNotifyFirmwareButton() { return notifyFirmwareButton; }
    juce::ToggleButton& getEnglishButton() { return englishButton; }
    juce::ToggleButton& getJapaneseButton() { return japaneseButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;

    RTImageButton notifyAppButton, notifyFirmwareButton;
    juce::Label notifyAppLabel, notifyFirmwareLabel, languageHeading, optionsHeading;
    juce::ToggleButton englishButton, japaneseButton;
    std::function<void()> showRestartNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
