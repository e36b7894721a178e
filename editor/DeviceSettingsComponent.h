#pragma once

#include "ui/RTImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class TN;

// The pedal's global settings that belong to no patch: the tuner's output sound, reference pitch,
// type and flat tuning, and the USB audio monitor balance, recording gain and loopback. Every change
// goes to the pedal at once; the values are read once, when the dialog is built, and building it
// sends nothing.
class DeviceSettingsComponent : public juce::Component,
                                public juce::ComboBox::Listener,
                                public juce::Slider::Listener,
                                public juce::Button::Listener,
                                public juce::TextEditor::Listener
{
public:
    static constexpr int width = 535;
    static constexpr int height = 475;
    static constexpr int outputRadioGroup = 1234;
    static constexpr int firstCalibrationId = 435;

    explicit DeviceSettingsComponent (TN& model);
    ~DeviceSettingsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::ToggleButton& getBypassButton() { return bypassButton; }
    juce::ToggleButton& getMuteButton() { return muteButton; }
    juce::ComboBox& getCalibrationBox() { return calibrationBox; }
    juce::ComboBox& getTypeBox() { return typeBox; }
    juce::ComboBox& getFlatBox() { return flatBox; }
    juce::Slider& getMonitorBalanceSlider() { return monitorBalanceSlider; }
    juce::Slider& getRecordingGainSlider() { return recordingGainSlider; }
    juce::Button& getLoopbackButton() { return loopbackButton; }

private:
    void setUpLabel (juce::Label& label, const juce::String& text, float fontHeight, juce::Justification justification);
    void setUpToggle (juce::ToggleButton& button);
    void setUpBox (juce::ComboBox& box);
    void setUpSlider (juce::Slider& slider, double maximum, juce::Slider::SliderStyle style, int value);
    // One item "----" for the chromatic tuner, else the four flat steps; the first selected silently.
    void fillFlatList (bool chromatic);
    void sendSliderValue (juce::Slider* slider);

    TN& model;

    juce::Label tunerLabel, typeLabel, flatLabel, calibrationLabel, outputSoundLabel;
    juce::ToggleButton bypassButton, muteButton;
    juce::ComboBox calibrationBox, typeBox, flatBox;
    juce::Label usbAudioLabel, monitorBalanceLabel;
    std::vector<std::unique_ptr<juce::Label>> scaleLabels;
    juce::Label recordingGainLabel, loopbackLabel;
    juce::Slider monitorBalanceSlider, recordingGainSlider;
    RTImageButton loopbackButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSettingsComponent)
};
