#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The spinner: a short grey arc that turns while the component is visible.
class LoadingIndicatorComponent : public juce::Component, private juce::Timer
{
public:
    static constexpr int frameIntervalMs = 25;

    LoadingIndicatorComponent() = default;

    float getAngle() const { return angle; }
    bool isSpinning() const { return isTimerRunning(); }

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    float angle = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadingIndicatorComponent)
};
