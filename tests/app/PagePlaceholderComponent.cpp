/*
 * Reads the device state once at each paint and draws one of two things over the background, the
 * component's name or the overlay for that state.
 */
#include "PagePlaceholderComponent.h"
#include "ui/Palette.h"

#include "ui/AppFonts.h"
#include "ui/DeviceStateOverlay.h"

PagePlaceholderComponent::PagePlaceholderComponent (const juce::String& pageName, ShellDevice& model)
    : juce::Component (pageName), device (model)
{
    // Holds because paint fills the whole bounds; JUCE draws nothing behind an opaque component.
    setOpaque (true);
}

void PagePlaceholderComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::pageBackground);

    const auto state = device.getState();
    if (state == DeviceState::Connected || state == DeviceState::UpgradingFx || state == DeviceState::Unloading)
    {
        g.setColour (Palette::stateNotice);
        g.setFont (getAppFont (juce::Font::bold, 16.0f));
        g.drawText (getName(), getLocalBounds(), juce::Justification::centred, true);
        return;
    }
    drawDeviceStateOverlay (g, getWidth(), getHeight(), state);
}
