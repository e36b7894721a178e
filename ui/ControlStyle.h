#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class RTImageButton;

// The look of the plain controls that the settings and properties panels share. Each only styles
// the control; the caller adds it and listens to it.
namespace ControlStyle
{
    // The tick of a selected radio button.
    inline const juce::Colour radioTick = juce::Colour (215, 92, 61).withAlpha (static_cast<juce::uint8> (187));

    // A fixed text in the text colour.
    void styleLabel (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Justification justification);
    // A radio button of the group, its text in the text colour.
    void styleRadioButton (juce::ToggleButton& button, int radioGroup);
    // A check box drawn with the tick-box pictures, toggled by a click.
    void styleTickBox (RTImageButton& button);
}
