#pragma once

#include "link/ErrorReporter.h"
#include "link/MidiPortBackend.h"
#include "link/ThreadSafeBroadcaster.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The two MIDI ports through which the program talks to the pedal: it finds them by fragments of
// their names, opens and closes them, writes messages to the output and hands every incoming
// message to its listeners on the MIDI input thread. It knows nothing of message contents.
//
// The ports are swapped and used under one lock, so a message sent while another thread
// disconnects either goes out whole before the port closes or is dropped. disconnect() also
// cancels a connect() that is still waiting for the message thread.
class MidiManager : public ErrorReporter,
                    public ThreadSafeBroadcaster<juce::MidiInputCallback*>,
                    public juce::MidiInputCallback
{
public:
    // The longest that connect() waits for the message thread to open the ports.
    static constexpr int messageThreadWaitMs = 10000;

    // On the system's ports (ALSA through JUCE), or on the given ones.
    explicit MidiManager (std::vector<std::string> portNameFragments);
    MidiManager (std::vector<std::string> portNameFragments, std::shared_ptr<MidiPortBackend> backend);
    ~MidiManager() override; // closes the ports

    MidiManager (const MidiManager&) = delete;
    MidiManager& operator= (const MidiManager&) = delete;

    // The accepted port among the inputs (or outputs): the first fragment that any listed name
    // contains (case-sensitive) wins, then the first such name in list order; empty when none.
    std::string findPort (bool inputs);
    // An accepted input and an accepted output both exist.
    bool isDevicePresent();

    // Clears the error list and opens the ports on the message thread, waiting for it. Never
    // throws: a failure leaves both ports closed and its text in the error list. The wait ends
    // early, opening nothing, on a disconnect() or once the caller's cancel test (when given) holds.
    void connect (const std::function<bool()>& cancelled = {});
    // The work of connect(): closes what is open, then opens the output and the input; throws
    // "Error opening output MIDI port: <name>" or "Error opening input MIDI port: <name>".
    void openPorts();
    void disconnect();
    bool isOpen() const;

    // Writes the message to the output at once; dropped when no output is open.
    void sendMessage (const juce::MidiMessage& message);

    // From the input port: passes the message to every listener in registration order. What a
    // listener throws is logged and goes no further.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    void openPortsFor (uint64_t closeSerial);
    void closePorts();

    const std::vector<std::string> portNameFragments;
    const std::shared_ptr<MidiPortBackend> backend;

    mutable std::mutex portMutex;
    std::unique_ptr<MidiOutputPort> output;
    std::unique_ptr<MidiInputPort> input;
    std::atomic<uint64_t> closeSerial { 0 }; // counts disconnect() calls; a connect opened before one is void
};
