#pragma once

#include "link/MidiPortBackend.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MidiMessagePipe;

// The link between the host and one device plugged into an InMemoryMidiBackend: the device's two
// port names as the host lists them and both directions of the line. Messages to the device reach
// its receiver on the cable's device thread; messages to the host reach every started input port
// opened on the cable, on the cable's input thread. Once unplugged, nothing crosses any more.
class InMemoryMidiCable
{
public:
    using DeviceReceiver = std::function<void (const juce::MidiMessage&)>;

    ~InMemoryMidiCable();

    InMemoryMidiCable (const InMemoryMidiCable&) = delete;
    InMemoryMidiCable& operator= (const InMemoryMidiCable&) = delete;

    // The host's input port (the device's output) and the host's output port (the device's input).
    const std::string& getInputName() const { return inputName; }
    const std::string& getOutputName() const { return outputName; }

    bool isPlugged() const;

    // Device side: a message to the host, after an extra delay when asked.
    void sendToHost (const juce::MidiMessage& message, int delayMs = 0);

    // Line rate of both directions in bytes per second; 0 is unlimited.
    void setBytesPerSecond (uint32_t bytesPerSecond);

    // Host side: a message to the device (dropped once unplugged).
    void sendToDevice (const juce::MidiMessage& message);

private:
    friend class InMemoryMidiBackend;
    friend class InMemoryMidiInputPort;
    struct Endpoints;
    struct HostInput;

    InMemoryMidiCable (std::string inputName, std::string outputName, DeviceReceiver receiver);

    std::shared_ptr<HostInput> attachInput (juce::MidiInputCallback& callback);
    void detachInput (const std::shared_ptr<HostInput>& input);
    void cut();

    const std::string inputName, outputName;
    const std::shared_ptr<Endpoints> endpoints;
    std::unique_ptr<MidiMessagePipe> toDevice, toHost;
};

// MIDI ports in memory: devices (such as the simulated pedal) plug in with their port names and
// unplug again; the host lists and opens their ports through the MidiPortBackend interface. Ports
// opened on a device that has been unplugged stay open but carry nothing, as with a real cable.
class InMemoryMidiBackend : public MidiPortBackend
{
public:
    InMemoryMidiBackend() = default;
    ~InMemoryMidiBackend() override;

    // An empty name leaves that direction out of the port lists. The receiver may be empty.
    std::shared_ptr<InMemoryMidiCable> plug (const std::string& inputName, const std::string& outputName,
                                             InMemoryMidiCable::DeviceReceiver receiver);

    // Removes the device from the lists and cuts its line. May be called on the cable's own device
    // thread (a device pulling its plug in the middle of an exchange).
    void unplug (const std::shared_ptr<InMemoryMidiCable>& cable);

    std::vector<std::string> getInputNames() override;
    std::vector<std::string> getOutputNames() override;
    std::unique_ptr<MidiOutputPort> openOutput (const std::string& name) override;
    std::unique_ptr<MidiInputPort> openInput (const std::string& name, juce::MidiInputCallback& callback) override;

private:
    std::vector<std::string> listNames (bool input);
    std::shared_ptr<InMemoryMidiCable> findCable (const std::string& name, bool input);

    std::mutex mutex;
    std::vector<std::shared_ptr<InMemoryMidiCable>> cables; // plugged devices in plug order
};
