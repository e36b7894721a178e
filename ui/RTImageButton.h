#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An image button with one image per state (normal, mouse over, down or toggled on, disabled),
// fitted into the button and optionally captioned at the top.
class RTImageButton : public juce::ImageButton
{
public:
    enum ColourIds
    {
        textColourId = 0x1005010,
        textColourOverId = 0x1005011,
        textColourDownId = 0x1005012,
        textColourDisabledId = 0x1005013
    };

    explicit RTImageButton (const juce::String& name = {});

    void setImages (const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                    const juce::Image& disabled);
    void setFont (const juce::Font& newFont) { font = newFont; }

    juce::Image getCurrentImage() const;
    juce::Colour getCurrentTextColour() const;

    // Where the image was last drawn.
    juce::Rectangle<int> getImageBounds() const { return imageBounds; }

    bool scaleImageToFit = true;
    bool preserveProportions = true;
    bool drawText = false;

    void mouseDoubleClick (const juce::MouseEvent&) override;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Rectangle<int> imageBounds;
    juce::Image normalImage, overImage, downImage, disabledImage;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RTImageButton)
};
