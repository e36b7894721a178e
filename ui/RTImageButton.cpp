/*
 * Picks an image and a caption colour from the button's state and fits the image into the bounds.
 * Both getters test disabled first, then down or toggled on, then mouse over, so the earlier state
 * wins and picture and caption agree. The images are held here and painted by paintButton, which
 * replaces the painting of juce::ImageButton.
 */
#include "ui/RTImageButton.h"

#include "ui/AppFonts.h"

RTImageButton::RTImageButton (const juce::String& name)
    : juce::ImageButton (name), font (getAppFont (juce::Font::bold, 12.0f))
{
}

void RTImageButton::setImages (const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                               const juce::Image& disabled)
{
    normalImage = normal;
    overImage = over;
    downImage = down;
    disabledImage = disabled;
    repaint();
}

juce::Image RTImageButton::getCurrentImage() const
{
    if (! isEnabled())
        return disabledImage;

    if (isDown() || getToggleState())
    {
        // A missing down image falls back to the over image and then to the normal one, so a
        // toggle button can do without it.
        if (downImage.isValid())
            return downImage;
        return overImage.isValid() ? overImage : normalImage;
    }

    if (isOver())
        return overImage.isValid() ? overImage : normalImage;

    return normalImage;
}

juce::Colour RTImageButton::getCurrentTextColour() const
{
    if (! isEnabled())
        return findColour (textColourDisabledId);
    if (isDown() || getToggleState())
        return findColour (textColourDownId);
    if (isOver())
        return findColour (textColourOverId);
    return findColour (textColourId);
}

void RTImageButton::mouseDoubleClick (const juce::MouseEvent& event)
{
    // Passed on in the parent's coordinates, so that a parent which handles double clicks also
    // gets those that land on the button.
    if (auto* parent = getParentComponent())
        parent->mouseDoubleClick (event.getEventRelativeTo (parent));
}

void RTImageButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto image = getCurrentImage();
    // Without a valid image nothing is drawn, not even the caption, and imageBounds keeps its
    // previous value.
    if (! image.isValid())
        return;

    const auto width = getWidth();
    const auto height = getHeight();
    const auto iw = image.getWidth();
    const auto ih = image.getHeight();

    if (! scaleImageToFit)
    {
        // At its own size a larger image overhangs evenly: 108 wide in a 54-wide button starts at
        // -27.
        imageBounds = { (width - iw) / 2, (height - ih) / 2, iw, ih };
    }
    else if (preserveProportions && width > 0 && iw > 0)
    {
        // Horizontally centred, resting on the bottom edge.
        const auto ratio = static_cast<double> (ih) / iw;
        // Fits the width first, then switches to the height if the image is taller in proportion
        // than the button. In a 60 x 60 button a 200 x 100 image becomes 60 x 30 at y 30; a 100 x
        // 200 one has ratio 2 against 1, so it becomes 30 x 60 at x 15.
        int w = width;
        int h = juce::roundToInt (ratio * width);
        if (ratio > static_cast<double> (height) / width)
        {
            h = height;
            w = juce::roundToInt (height / ratio);
        }
        imageBounds = { (width - w) / 2, height - h, w, h };
    }
    else
    {
        imageBounds = { 0, 0, width, height };
    }

    g.drawImage (image, imageBounds.getX(), imageBounds.getY(), imageBounds.getWidth(), imageBounds.getHeight(),
                 0, 0, iw, ih);

    if (drawText)
    {
        g.setFont (font);
        g.setColour (getCurrentTextColour());
        // The caption gets one line in a band at the top, 4 pixels taller than the font: height 12
        // gives 16.
        g.drawFittedText (getButtonText(), 0, 0, width, static_cast<int> (font.getHeight() + 4.0f),
                          juce::Justification::centred, 1);
    }
}
