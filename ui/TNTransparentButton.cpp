/*
 * Draws the caption in the text colours of juce::TextButton, at a size that follows the button's
 * height.
 */
#include "ui/TNTransparentButton.h"

#include "ui/AppFonts.h"

void TNTransparentButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto width = getWidth();
    const auto height = getHeight();
    // The text keeps 4 pixels free on each side, so 9 is the smallest width that leaves it any
    // room.
    if (width < 9)
        return;

    auto colour = findColour ((getToggleState() || highlighted) ? juce::TextButton::textColourOnId
                                                                : juce::TextButton::textColourOffId);
    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    // Height 20 gives an indent of 4 and 12 pixels for the text; height 10 gives 3 and 4.
    const auto yIndent = juce::jmin (4, static_cast<int> (0.3 * height));
    g.setFont (getAppFont (juce::Font::bold, juce::jmax (12.0f, 0.9f * static_cast<float> (height))));
    g.setColour (colour);
    g.drawFittedText (getButtonText(), 4, yIndent, width - 8, height - 2 * yIndent, justification, 2);
}
