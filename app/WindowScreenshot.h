#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Writes a PNG picture of a component once a condition holds (checked every pollIntervalMs, at most
// timeoutMs), then calls `done` with whether the condition held and the picture was written. On a
// time-out the picture is written all the same.
class WindowScreenshot : private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 100;
    static constexpr int settleMs = 500;   // lets the first frames be drawn
    static constexpr int timeoutMs = 40000;

    WindowScreenshot (juce::Component& component, juce::File target, std::function<bool()> ready,
                      std::function<void (bool written)> done);

    static bool write (juce::Component& component, const juce::File& target);

private:
    void timerCallback() override;

    juce::Component& component;
    juce::File target;
    std::function<bool()> ready;
    std::function<void (bool)> done;
    juce::uint32 start;
    juce::uint32 readySince = 0;
};
