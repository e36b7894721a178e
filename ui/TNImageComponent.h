#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows one image, placed within the bounds; when imageColourId is set the image is drawn as a mask
// in that colour.
class TNImageComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum ColourIds { imageColourId = 0x1004000 };

    explicit TNImageComponent (const juce::String& name = {}) : juce::Component (name) {}

    void setImage (const juce::Image& newImage);
    const juce::Image& getImage() const { return image; }

    juce::RectanglePlacement placement { juce::RectanglePlacement::centred };

    void paint (juce::Graphics&) override;
    void colourChanged() override { repaint(); }

private:
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TNImageComponent)
};
