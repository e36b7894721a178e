/*
 * Opens the system's MIDI ports by name through JUCE and lets them be closed on other threads. An
 * open lists the devices afresh, translates the name into JUCE's identifier and wraps the opened
 * device in a port. The port keeps its JUCE objects in a shared Parts block, which its destructor
 * hands over for release on the message thread. Input passes through a GatedCallback in that
 * block, so JUCE's objects can outlive the port without reaching the caller's callback.
 */
#include "link/JuceMidiPortBackend.h"

#include "link/MidiDeliveryGate.h"

#include <juce_events/juce_events.h>

namespace
{
    std::vector<std::string> namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        std::vector<std::string> names;
        for (const auto& device : devices)
            names.push_back (device.name.toStdString());
        return names;
    }

    juce::String identifierOf (const juce::Array<juce::MidiDeviceInfo>& devices, const std::string& name)
    {
        if (name.empty())
            return {};
        // When several devices share a name, the first one listed is taken.
        for (const auto& device : devices)
            if (device.name.toStdString() == name)
                return device.identifier;
        return {};
    }

    // Lets go of JUCE's port objects on the message thread (or at once when there is none running).
    template <typename Parts>
    void releaseOnMessageThread (std::shared_ptr<Parts> parts)
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        // Returning drops the by-value pointer. The callers moved theirs in, so the objects are
        // destroyed right here.
        if (messageManager == nullptr || messageManager->isThisTheMessageThread())
            return;
        // The function does nothing; its capture is the point. The objects live until the message
        // thread has discarded it. The capture is a shared pointer because callAsync takes a
        // std::function, which must be copyable and so cannot hold a unique_ptr.
        juce::MessageManager::callAsync ([keep = std::move (parts)] {});
    }

    class JuceMidiOutputPort : public MidiOutputPort
    {
    public:
        explicit JuceMidiOutputPort (std::unique_ptr<juce::MidiOutput> output)
            : parts (std::make_shared<Parts> (Parts { std::move (output) }))
        {
        }

        ~JuceMidiOutputPort() override { releaseOnMessageThread (std::move (parts)); }

        void sendMessageNow (const juce::MidiMessage& message) override { parts->output->sendMessageNow (message); }

    private:
        struct Parts
        {
            std::unique_ptr<juce::MidiOutput> output;
        };
        std::shared_ptr<Parts> parts;
    };

    // Passes JUCE's complete messages on while the port is started; once the port closes, a late
    // call from JUCE's input thread reaches nobody.
    class GatedCallback : public juce::MidiInputCallback
    {
    public:
        explicit GatedCallback (juce::MidiInputCallback& t) : target (t) {}

        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
        {
            gate.deliver ([&] { target.handleIncomingMidiMessage (source, message); });
        }

        MidiDeliveryGate gate;

    private:
        juce::MidiInputCallback& target;
    };

    class JuceMidiInputPort : public MidiInputPort
    {
    public:
        struct Parts
        {
            explicit Parts (juce::MidiInputCallback& target) : callback (target) {}

            GatedCallback callback;
            std::unique_ptr<juce::MidiInput> input; // destroyed before the callback it calls
        };

        explicit JuceMidiInputPort (std::shared_ptr<Parts> p) : parts (std::move (p)) {}

        ~JuceMidiInputPort() override
        {
            // The input is stopped and the gate closed before the release, which may happen only
            // later on the message thread. By then the target callback may no longer exist, so
            // nothing may pass the gate after this destructor. The input is never null here,
            // because openInput creates no port without one.
            parts->input->stop();
            parts->callback.gate.close();
            releaseOnMessageThread (std::move (parts));
        }

        void start() override
        {
            // The gate opens before the device starts; in the reverse order the first messages
            // could be lost.
            parts->callback.gate.open();
            parts->input->start();
        }

    private:
        std::shared_ptr<Parts> parts;
    };
}

std::vector<std::string> JuceMidiPortBackend::getInputNames()
{
    return namesOf (juce::MidiInput::getAvailableDevices());
}

std::vector<std::string> JuceMidiPortBackend::getOutputNames()
{
    return namesOf (juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiOutputPort> JuceMidiPortBackend::openOutput (const std::string& name)
{
    const auto identifier = identifierOf (juce::MidiOutput::getAvailableDevices(), name);
    // An empty identifier covers both an empty name and a device that is no longer listed.
    if (identifier.isEmpty())
        return {};
    auto output = juce::MidiOutput::openDevice (identifier);
    if (output == nullptr)
        return {};
    return std::make_unique<JuceMidiOutputPort> (std::move (output));
}

std::unique_ptr<MidiInputPort> JuceMidiPortBackend::openInput (const std::string& name, juce::MidiInputCallback& callback)
{
    const auto identifier = identifierOf (juce::MidiInput::getAvailableDevices(), name);
    if (identifier.isEmpty())
        return {};
    // The block is allocated before the device is opened because JUCE keeps the address of the
    // callback inside it. Moving the shared pointer into the port later leaves that address
    // unchanged.
    auto parts = std::make_shared<JuceMidiInputPort::Parts> (callback);
    parts->input = juce::MidiInput::openDevice (identifier, &parts->callback);
    if (parts->input == nullptr)
        return {};
    return std::make_unique<JuceMidiInputPort> (std::move (parts));
}
