#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Receives the command manager's outgoing messages and writes them to the pedal. The device
// connection is the one implementation.
class CommandDelegate
{
public:
    virtual ~CommandDelegate() = default;
    virtual void sendMidiMessage (juce::MidiMessage& message) = 0;
};
