/*
 * Turns a device state into a centred notice. The state first selects a heading, or returns at
 * once when the page shows its own content; the heading is then drawn, and the two no-device
 * states go on to add instructions and the pedal picture. Positions are measured from the vertical
 * middle and from the edges given by noticeLeft and textLeft.
 */
#include "ui/DeviceStateOverlay.h"
#include "ui/Palette.h"

#include "ui/AppFonts.h"
#include "ui/AppImages.h"

namespace DeviceStateOverlay
{
    // A width of 1000 gives 140, with the texts at 260. At 720 or less the notice starts at 0 and
    // the texts at 120.
    int noticeLeft (int width) { return (width - juce::jmin (width, 720)) / 2; }
    int textLeft (int width) { return noticeLeft (width) + 120; }
}

void drawDeviceStateOverlay (juce::Graphics& g, int width, int height, DeviceState state)
{
    juce::String heading;
    switch (state)
    {
        case DeviceState::Offline:
        case DeviceState::Disconnected:    heading = "No Device Found"; break;
        case DeviceState::Loading:         heading = "Device Found, Loading..."; break;
        case DeviceState::Error:           heading = "Error"; break;
        case DeviceState::AllInitializing: heading = "ALL Initialize, Processing..."; break;
        case DeviceState::UpgradingFx:
        case DeviceState::Connected:
        case DeviceState::Unloading:       return;
    }
    // Catches a state value that matches no case, which leaves the heading empty.
    if (heading.isEmpty())
        return;

    const auto cy = height / 2;
    const auto left = DeviceStateOverlay::noticeLeft (width);
    const auto x0 = DeviceStateOverlay::textLeft (width);
    const auto w0 = width - x0;
    const auto flags = juce::Justification::topLeft;

    g.setColour (Palette::stateNotice);
    g.setFont (getAppFont (juce::Font::bold, 32.0f));
    g.drawText (juce::translate (heading), x0, cy - 40, w0, 60, flags, true);

    // The other headings stand alone; only a missing device needs the instructions and the
    // picture.
    if (state != DeviceState::Offline && state != DeviceState::Disconnected)
        return;

    g.setFont (getAppFont (juce::Font::bold, 16.0f));
    g.drawText (juce::translate ("1. Please check that a compatible VORN device is connected to this computer via USB cable."),
                x0, cy, w0, 20, flags, true);
    g.drawText (juce::translate ("2. Please turn the VORN device OFF and then ON"), x0, cy + 25, w0, 20, flags, true);

    const auto picture = AppImages::get (AppImages::Id::device);
    // Drawn at half its pixel size: 198 pixels become 99, which ends 21 short of the texts that
    // start 120 from the same left edge.
    g.drawImage (picture, left, cy - 50, picture.getWidth() / 2, picture.getHeight() / 2,
                 0, 0, picture.getWidth(), picture.getHeight());
}
