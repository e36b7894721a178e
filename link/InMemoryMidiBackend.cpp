/*
 * Carries MIDI between host ports and devices inside the process. A message sent on an output port
 * goes through the cable's toDevice pipe to the device's receiver; one from the device goes
 * through toHost to the input ports attached to that cable. Ports share ownership of the cable, so
 * it outlives an unplug for as long as a port is open, while the pipes' functions share only the
 * endpoints. The backend's mutex guards the list of cables, and a separate one in the endpoints
 * guards the attached inputs; neither is held while a receiver or callback runs.
 */
#include "link/InMemoryMidiBackend.h"

#include "link/MidiDeliveryGate.h"
#include "link/MidiMessagePipe.h"

#include <algorithm>
#include <atomic>

struct InMemoryMidiCable::HostInput
{
    explicit HostInput (juce::MidiInputCallback& cb) : callback (cb) {}

    juce::MidiInputCallback& callback;
    MidiDeliveryGate gate; // opened by start(), closed when the port closes
};

// What the two line threads deliver to; shared with them so that a cable may be let go on one of
// its own threads.
struct InMemoryMidiCable::Endpoints
{
    explicit Endpoints (DeviceReceiver r) : receiver (std::move (r)) {}

    void deliverToDevice (const juce::MidiMessage& message)
    {
        // A device may be plugged in without a receiver; its messages then end here.
        deviceGate.deliver ([&] { if (receiver) receiver (message); });
    }

    void deliverToHost (const juce::MidiMessage& message)
    {
        std::vector<std::shared_ptr<HostInput>> targets;
        {
            const std::scoped_lock lock (mutex);
            // Delivering from a copy lets a callback open or close a port on this cable without
            // deadlocking on the mutex. The shared pointers keep an input alive even if its port
            // is destroyed during the loop.
            targets = inputs;
        }
        for (auto& input : targets)
            input->gate.deliver ([&] { input->callback.handleIncomingMidiMessage (nullptr, message); });
    }

    const DeviceReceiver receiver;
    MidiDeliveryGate deviceGate;
    std::atomic<bool> plugged { true };
    std::mutex mutex;
    std::vector<std::shared_ptr<HostInput>> inputs;
};

namespace
{
    class InMemoryMidiOutputPort : public MidiOutputPort
    {
    public:
        explicit InMemoryMidiOutputPort (std::shared_ptr<InMemoryMidiCable> c) : cable (std::move (c)) {}

        void sendMessageNow (const juce::MidiMessage& message) override { cable->sendToDevice (message); }

    private:
        const std::shared_ptr<InMemoryMidiCable> cable;
    };
}

class InMemoryMidiInputPort : public MidiInputPort
{
public:
    // The input is attached at once, but its gate stays shut until start(), so messages arriving
    // before that are not passed on.
    InMemoryMidiInputPort (std::shared_ptr<InMemoryMidiCable> c, juce::MidiInputCallback& callback)
        : cable (std::move (c)), input (cable->attachInput (callback))
    {
    }

    ~InMemoryMidiInputPort() override
    {
        // Detaching alone would not be enough: a delivery under way may hold a copy of the list
        // that still contains this input. The closed gate keeps it from calling a callback whose
        // owner may be gone.
        input->gate.close();
        cable->detachInput (input);
    }

    void start() override { input->gate.open(); }

private:
    // Must stay declared before input: members are initialised in declaration order, and input is
    // obtained through this pointer.
    const std::shared_ptr<InMemoryMidiCable> cable;
    const std::shared_ptr<InMemoryMidiCable::HostInput> input;
};

//==============================================================================
InMemoryMidiCable::InMemoryMidiCable (std::string in, std::string out, DeviceReceiver receiver)
    : inputName (std::move (in)), outputName (std::move (out)),
      endpoints (std::make_shared<Endpoints> (std::move (receiver)))
{
    // The device side has no start step, so its gate opens here, before the pipe that delivers
    // through it exists.
    endpoints->deviceGate.open();
    // Capturing the endpoints instead of the cable avoids an ownership cycle, since the cable owns
    // the pipe. It also means that the delivery code does not touch the cable, which may already
    // be gone.
    toDevice = std::make_unique<MidiMessagePipe> ("Mem MIDI device",
                                                  [e = endpoints] (const juce::MidiMessage& m) { e->deliverToDevice (m); });
    toHost = std::make_unique<MidiMessagePipe> ("Mem MIDI input",
                                                [e = endpoints] (const juce::MidiMessage& m) { e->deliverToHost (m); });
}

InMemoryMidiCable::~InMemoryMidiCable()
{
    // For a cable that was unplugged earlier this is a second cut, so the steps in cut() must stay
    // repeatable.
    cut();
}

bool InMemoryMidiCable::isPlugged() const
{
    return endpoints->plugged;
}

void InMemoryMidiCable::sendToHost (const juce::MidiMessage& message, int delayMs)
{
    // The flag is read without a lock, so a cut can fall between the test and the push.
    if (endpoints->plugged)
        toHost->push (message, delayMs);
}

void InMemoryMidiCable::setBytesPerSecond (uint32_t bytesPerSecond)
{
    toDevice->setBytesPerSecond (bytesPerSecond);
    toHost->setBytesPerSecond (bytesPerSecond);
}

void InMemoryMidiCable::sendToDevice (const juce::MidiMessage& message)
{
    if (endpoints->plugged)
        toDevice->push (message);
}

std::shared_ptr<InMemoryMidiCable::HostInput> InMemoryMidiCable::attachInput (juce::MidiInputCallback& callback)
{
    auto input = std::make_shared<HostInput> (callback);
    const std::scoped_lock lock (endpoints->mutex);
    endpoints->inputs.push_back (input);
    return input;
}

void InMemoryMidiCable::detachInput (const std::shared_ptr<HostInput>& input)
{
    const std::scoped_lock lock (endpoints->mutex);
    auto& inputs = endpoints->inputs;
    inputs.erase (std::remove (inputs.begin(), inputs.end(), input), inputs.end());
}

void InMemoryMidiCable::cut()
{
    // The flag goes first, so that new messages are dropped in both directions before the pipes
    // are closed. The gates of the host inputs are left alone; they belong to the ports.
    endpoints->plugged = false;
    endpoints->deviceGate.close(); // waits for the device's current delivery unless we are in it
    toDevice->close();
    toHost->close();
}

//==============================================================================
InMemoryMidiBackend::~InMemoryMidiBackend()
{
    std::vector<std::shared_ptr<InMemoryMidiCable>> plugged;
    {
        const std::scoped_lock lock (mutex);
        // The list is emptied under the lock but the cables are cut after it. A cut may wait for a
        // receiver that is itself calling the backend, and holding the mutex would then deadlock.
        plugged.swap (cables);
    }
    for (auto& cable : plugged)
        cable->cut();
}

std::shared_ptr<InMemoryMidiCable> InMemoryMidiBackend::plug (const std::string& inputName, const std::string& outputName,
                                                              InMemoryMidiCable::DeviceReceiver receiver)
{
    // The constructor is private to keep cables owned by a backend.
    std::shared_ptr<InMemoryMidiCable> cable (new InMemoryMidiCable (inputName, outputName, std::move (receiver)));
    const std::scoped_lock lock (mutex);
    cables.push_back (cable);
    return cable;
}

void InMemoryMidiBackend::unplug (const std::shared_ptr<InMemoryMidiCable>& cable)
{
    if (cable == nullptr)
        return;
    {
        const std::scoped_lock lock (mutex);
        // The cable leaves the lists before it is cut, so a search that starts in between no
        // longer finds it. The cut again runs outside the lock.
        cables.erase (std::remove (cables.begin(), cables.end(), cable), cables.end());
    }
    cable->cut();
}

std::vector<std::string> InMemoryMidiBackend::listNames (bool input)
{
    std::vector<std::string> names;
    const std::scoped_lock lock (mutex);
    // Names are listed in plug order and duplicates are kept.
    for (auto& cable : cables)
        if (const auto& name = input ? cable->getInputName() : cable->getOutputName(); ! name.empty())
            names.push_back (name);
    return names;
}

std::vector<std::string> InMemoryMidiBackend::getInputNames()
{
    return listNames (true);
}

std::vector<std::string> InMemoryMidiBackend::getOutputNames()
{
    return listNames (false);
}

std::shared_ptr<InMemoryMidiCable> InMemoryMidiBackend::findCable (const std::string& name, bool input)
{
    // An empty name marks a direction the device does not have; without this test it would match
    // such a cable.
    if (name.empty())
        return {};
    const std::scoped_lock lock (mutex);
    // The first match in plug order wins, so of two devices with the same name the later one is
    // reachable only once the earlier is unplugged.
    for (auto& cable : cables)
        if ((input ? cable->getInputName() : cable->getOutputName()) == name)
            return cable;
    return {};
}

std::unique_ptr<MidiOutputPort> InMemoryMidiBackend::openOutput (const std::string& name)
{
    // The lock is already released here. If the cable is unplugged meanwhile, the port still opens
    // but carries nothing.
    if (auto cable = findCable (name, false))
        return std::make_unique<InMemoryMidiOutputPort> (std::move (cable));
    return {};
}

std::unique_ptr<MidiInputPort> InMemoryMidiBackend::openInput (const std::string& name, juce::MidiInputCallback& callback)
{
    if (auto cable = findCable (name, true))
        return std::make_unique<InMemoryMidiInputPort> (std::move (cable), callback);
    return {};
}
