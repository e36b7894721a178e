#pragma once

#include "link/MidiPortBackend.h"

// The system's MIDI ports through JUCE (ALSA on Linux). List and open ports on the message thread:
// JUCE's ALSA client is not safe to create from two threads at once. Ports may be closed on any
// thread; the JUCE objects are then released on the message thread.
//
// A system-exclusive message that ALSA hands over in several events is joined by JUCE's input
// thread (MidiDataConcatenator) before it reaches the callback; the pieces on the way go to the
// callback's partial-message operation, which the link leaves at its default and so ignores.
class JuceMidiPortBackend : public MidiPortBackend
{
public:
    std::vector<std::string> getInputNames() override;
    std::vector<std::string> getOutputNames() override;
    std::unique_ptr<MidiOutputPort> openOutput (const std::string& name) override;
    std::unique_ptr<MidiInputPort> openInput (const std::string& name, juce::MidiInputCallback& callback) override;
};
