/*
 * Places the installed table and the pool side by side around a draggable bar and draws a memory
 * gauge below them. Device callbacks only post gaugeUpdate; on the message thread refreshGauge
 * asks the device for its figures and stores the result in shownShare. The label text and paint
 * both follow that one value, and an empty value hides label and bar alike.
 */
#include "library/EffectPageComponent.h"

#include "device/TN.h"
#include "library/EffectPageColours.h"
#include "ui/AppFonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace
{
    constexpr int gaugeArea = 40;
}

EffectPageComponent::EffectPageComponent (TN& model)
    : device (model), pool (model), list (model, &pool)
{
    addAndMakeVisible (list);
    addAndMakeVisible (pool);

    // Negative sizes are shares of the total width, positive ones are pixels: the table takes 50
    // to 90 percent, 75 by preference, the bar 4 pixels and the pool 256 to 360.
    layout.setItemLayout (0, -0.5, -0.9, -0.75);
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 256, 360, 256);
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);
    addAndMakeVisible (*resizerBar);

    usedMemoryLabel.setJustificationType (juce::Justification::topLeft);
    usedMemoryLabel.setBorderSize ({});
    usedMemoryLabel.setColour (juce::Label::textColourId, EffectPageColours::gaugeText);
    usedMemoryLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    usedMemoryLabel.setFont (getAppFont (juce::Font::plain, 13.0f));
    addAndMakeVisible (usedMemoryLabel);

    refreshGauge();
    device.addListener (this);
}

EffectPageComponent::~EffectPageComponent()
{
    // Unsubscribing comes before the cancel, so that a later device callback cannot post the
    // update again.
    device.removeListener (this);
    gaugeUpdate.cancel();
}

void EffectPageComponent::deviceStateChanged() { gaugeUpdate.post(); }
// Effect jobs change the free space too.
void EffectPageComponent::deviceContentsChanged() { gaugeUpdate.post(); }

bool EffectPageComponent::flushNotifications()
{
    // Each flush runs into its own variable; joined directly with || the first true one would skip
    // the rest.
    const bool page = gaugeUpdate.flush();
    const bool pooled = pool.flushNotifications();
    const bool listed = list.flushNotifications();
    return page || pooled || listed;
}

std::optional<float> EffectPageComponent::usedShare (const FsInfo& figures, bool connected)
{
    if (! connected)
        return 0.0f;
    if (figures.totalSpace == 0)
        return std::nullopt;
    // A total of 1000 with 250 free gives 0.75; more free than total would go negative, which the
    // clamp turns into 0.
    const auto share = 1.0f - static_cast<float> (figures.freeSpace) / static_cast<float> (figures.totalSpace);
    return std::clamp (share, 0.0f, 1.0f);
}

void EffectPageComponent::refreshGauge()
{
    shownShare = usedShare (device.getFsInfo(), device.isConnected());
    if (shownShare.has_value())
    {
        // Rounded half to even, as the toolkit's default rounding mode does.
        const auto percent = static_cast<int> (std::nearbyint (100.0f * *shownShare));
        usedMemoryLabel.setText (juce::translate ("Used Memory") + " " + juce::String (percent) + "%", juce::dontSendNotification);
    }
    usedMemoryLabel.setVisible (shownShare.has_value());
    repaint();
}

void EffectPageComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::pageBackground);
    if (! shownShare.has_value())
        return;

    const auto share = *shownShare;
    const auto x = usedMemoryLabel.getX();
    const auto y = usedMemoryLabel.getBottom() + 4;
    // Both widths are cut to whole pixels: a share of 0.75 gives 90 and 30, a share of 0.33 gives
    // 39 and 80.
    const auto used = static_cast<int> (static_cast<float> (gaugeBarWidth) * share);
    const auto free = static_cast<int> ((1.0 - static_cast<double> (share)) * gaugeBarWidth);
    g.setColour (EffectPageColours::gaugeUsed);
    g.fillRect (x, y, used, gaugeBarHeight);
    g.setColour (EffectPageColours::gaugeFree);
    g.fillRect (x + used, y, free, gaugeBarHeight);
}

void EffectPageComponent::resized()
{
    // In the page's own coordinates.
    const auto w = getWidth();
    const auto h = getHeight();
    juce::Component* columns[] = { &list, resizerBar.get(), &pool };
    layout.layOutComponents (columns, 3, 0, 0, w, h - gaugeArea, false, true);
    // Paint hangs the bar 4 pixels below this label, from h - 15 to h - 8, inside the strip that
    // gaugeArea keeps free.
    usedMemoryLabel.setBounds (w - 150, h - 32, 120, 13);
}
