#include "link/JuceMidiPortBackend.h"

#include <gtest/gtest.h>

// This machine has no sound devices, so the system lists no ports here; where it does, the test
// still holds for a name that is not among them.
TEST (JuceMidiPortBackend, OpensOnlyListedPorts)
{
    struct Ignore : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
    } callback;

    JuceMidiPortBackend ports;
    const auto inputs = ports.getInputNames();
    const auto outputs = ports.getOutputNames();
    for (const auto& name : inputs)
        EXPECT_FALSE (name.empty());

    EXPECT_EQ (ports.openOutput ("no such port: VORN R Series"), nullptr);
    EXPECT_EQ (ports.openInput ("no such port: VORN R Series", callback), nullptr);
    EXPECT_EQ (ports.openOutput (""), nullptr);
    EXPECT_EQ (ports.openInput ("", callback), nullptr);
}
