#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// With --rig-report: a small JSON file kept up to date with what the simulated pedal holds and
// where the main window's named places are, for tests that drive the window from outside:
//   { "pedal": SimulatedRig::describePedal, "window": WindowPlaces::describe }
// A timer on the message thread reads both every pollMs and, whenever the text changed, writes it to
// a temporary sibling that is renamed over the file, so a reader always finds a whole report.
class RigReport : private juce::Timer
{
public:
    static constexpr int pollMs = 100;

    // `read` gives the report's content; it is called on the message thread.
    RigReport (juce::File target, std::function<juce::var()> read);
    ~RigReport() override;

    // Reads the content now and writes it when it changed; false when it could not be written.
    bool update();

    const juce::File& getFile() const noexcept { return target; }

private:
    void timerCallback() override { update(); }
    bool write (const juce::String& text) const;

    const juce::File target;
    const std::function<juce::var()> read;
    juce::String written;
    bool failureLogged = false;

    JUCE_DECLARE_NON_COPYABLE (RigReport)
};
