#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A button that is only its caption: no background, no outline.
class TNTransparentButton : public juce::Button
{
public:
    TNTransparentButton() : juce::Button ({}) {}

    juce::Justification justification { juce::Justification::centred };

    void colourChanged() override { repaint(); }

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TNTransparentButton)
};
