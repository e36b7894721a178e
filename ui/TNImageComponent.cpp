/*
 * Holds one image, repaints when it is replaced, and decides at each paint whether to tint it.
 */
#include "ui/TNImageComponent.h"

void TNImageComponent::setImage (const juce::Image& newImage)
{
    if (newImage == image) // the same pixel data
        return;

    image = newImage;
    repaint();
}

void TNImageComponent::paint (juce::Graphics& g)
{
    const auto tinted = isColourSpecified (imageColourId);
    if (tinted)
        g.setColour (findColour (imageColourId));

    // Comes after setColour and replaces its alpha, so a translucent tint is still drawn at full
    // opacity.
    g.setOpacity (1.0f);
    g.drawImage (image, getLocalBounds().toFloat(), placement, tinted);
}
