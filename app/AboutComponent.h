#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>

// The About box's content: the application version, the connected pedal's model and its firmware
// version over the About picture. The lines are filled once, when the box opens.
class AboutComponent : public juce::Component, private juce::Button::Listener
{
public:
    // deviceId 0 and modelName "---" when no pedal is known.
    AboutComponent (uint32_t deviceId, const std::string& modelName, const std::string& firmwareVersion);

    const juce::Label& getAppVersionLabel() const { return appVersionLabel; }
    const juce::Label& getDeviceModelLabel() const { return deviceModelLabel; }
    const juce::Label& getFirmwareLabel() const { return firmwareLabel; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override {}

    juce::Label appVersionLabel, deviceModelLabel, firmwareLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};
