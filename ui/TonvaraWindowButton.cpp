/*
 * Paints a title-bar button by choosing the shape for the current toggle state and scaling it into
 * a centred square.
 */
#include "ui/TonvaraWindowButton.h"

TonvaraWindowButton::TonvaraWindowButton (const juce::String& name, juce::Colour buttonColour,
                                          const juce::Path& normal, const juce::Path& toggled)
    : juce::Button (name), colour (buttonColour), normalShape (normal), toggledShape (toggled)
{
}

void TonvaraWindowButton::paintButton (juce::Graphics& g, bool mouseOver, bool down)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    // Pressing shrinks the shape slightly: a 30 by 20 button has r 6.5 and a square of 11.7, or 6
    // and 10.8 while held down.
    const auto r = (down ? 0.6f : 0.65f) * juce::jmin (width / 2.0f, height / 2.0f);

    auto c = colour;
    if (! isEnabled())
        c = c.withAlpha (0.6f);
    else if (mouseOver)
        c = c.brighter (0.4f);

    const auto& shape = getToggleState() ? toggledShape : normalShape;
    const auto side = 1.8f * r;
    const auto area = juce::Rectangle<float> (side, side).withCentre ({ width / 2.0f, height / 2.0f });

    g.setColour (c);
    g.fillPath (shape, shape.getTransformToScaleToFit (area, true));
}
