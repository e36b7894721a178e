/*
 * Applies the shared colours, fonts and pictures to controls that the caller owns. Nothing is kept
 * here, so a later change to the palette does not reach a control already styled.
 */
#include "ui/ControlStyle.h"

#include "ui/AppImages.h"
#include "ui/Palette.h"
#include "ui/RTImageButton.h"

namespace ControlStyle
{
    void styleLabel (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Justification justification)
    {
        // Sent without notification, so that styling a label does not reach its listeners as a
        // text change.
        label.setText (text, juce::dontSendNotification);
        label.setEditable (false);
        label.setFont (font);
        label.setColour (juce::Label::textColourId, Palette::text);
        label.setJustificationType (justification);
    }

    void styleRadioButton (juce::ToggleButton& button, int radioGroup)
    {
        button.setRadioGroupId (radioGroup, juce::dontSendNotification);
        button.setColour (juce::ToggleButton::textColourId, Palette::text);
        button.setColour (juce::ToggleButton::tickColourId, radioTick);
    }

    void styleTickBox (RTImageButton& button)
    {
        const auto off = AppImages::get (AppImages::Id::tickOff), on = AppImages::get (AppImages::Id::tickOn);
        // The over picture repeats the empty box, so hovering changes nothing; the down picture
        // also stands for toggled on, which is how a click shows the tick.
        button.setImages (off, off, on, on);
        button.setClickingTogglesState (true);
    }
}
