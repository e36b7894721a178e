/*
 * Turns the three constructor arguments into finished text lines and draws them over a picture
 * shown at half its pixel size. The labels are child components, so they paint on top of what
 * paint() draws, and their places are measured up from the bottom edge.
 */
#include "app/AboutComponent.h"

#include "app/NavBarImages.h"
#include "app/TonvaraApplication.h"
#include "device/TN.h"
#include "ui/AppFonts.h"

AboutComponent::AboutComponent (uint32_t deviceId, const std::string& modelName, const std::string& firmwareVersion)
{
    // The id takes precedence: for this device modelName is ignored, whatever it holds.
    const auto model = deviceId == TN::kTmx4DeviceId ? juce::String ("TMX-4") : juce::String (modelName);
    const std::pair<juce::Label*, juce::String> lines[] = {
        { &appVersionLabel, juce::String ("Application Version: {version}").replace ("{version}", TonvaraApplication::applicationVersion) },
        { &deviceModelLabel, juce::String ("Device Model: {version}").replace ("{version}", model) },
        { &firmwareLabel, juce::String ("Firmware Version: {version}").replace ("{version}", juce::String (firmwareVersion)) }
    };
    for (const auto& [label, text] : lines)
    {
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setFont (getAppFont (juce::Font::plain, 14.0f));
        label->setText (text, juce::dontSendNotification);
        addAndMakeVisible (*label);
    }
    // Setting the size calls resized(), which places the labels; at height 400 they start at y =
    // 260, 280 and 300.
    setSize (700, 400);
}

void AboutComponent::paint (juce::Graphics& g)
{
    const auto picture = NavBarImages::aboutPicture();
    g.drawImage (picture, 0, 0, picture.getWidth() / 2, picture.getHeight() / 2, 0, 0, picture.getWidth(), picture.getHeight());
}

void AboutComponent::resized()
{
    appVersionLabel.setBounds (152, getHeight() - 140, 200, 16);
    deviceModelLabel.setBounds (152, getHeight() - 120, 200, 16);
    firmwareLabel.setBounds (152, getHeight() - 100, 200, 16);
}
