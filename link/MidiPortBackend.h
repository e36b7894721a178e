#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <string>
#include <vector>

// An open MIDI output port. Destroying it closes the port.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    // Writes the message at once, without scheduling.
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};

// An open MIDI input port. Nothing is delivered before start(); once the port is destroyed its
// callback is not called any more (a delivery running on another thread is waited for).
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;

    virtual void start() = 0;
};

// Where MIDI ports come from: the system's ports (ALSA through JUCE) or ports in memory. Each
// complete incoming message reaches the callback on the backend's MIDI input thread; a long
// system-exclusive message is delivered once, whole.
class MidiPortBackend
{
public:
    virtual ~MidiPortBackend() = default;

    // Port names in the order the system lists them.
    virtual std::vector<std::string> getInputNames() = 0;
    virtual std::vector<std::string> getOutputNames() = 0;

    // Opens the first port whose name equals the given one; null when there is none or it fails.
    virtual std::unique_ptr<MidiOutputPort> openOutput (const std::string& name) = 0;
    virtual std::unique_ptr<MidiInputPort> openInput (const std::string& name, juce::MidiInputCallback& callback) = 0;
};
