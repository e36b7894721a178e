#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A title-bar button of the application's own window frame: a filled shape in the button's colour,
// the toggled shape while its toggle state is on; no background.
class TonvaraWindowButton : public juce::Button
{
public:
    TonvaraWindowButton (const juce::String& name, juce::Colour colour,
                         const juce::Path& normalShape, const juce::Path& toggledShape);

    void paintButton (juce::Graphics&, bool mouseOver, bool down) override;

private:
    juce::Colour colour;
    juce::Path normalShape, toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvaraWindowButton)
};
