#include "link/MidiManager.h"

#include "link/DebugLog.h"
#include "link/JuceMidiPortBackend.h"
#include "link/MessageThreadCall.h"

#include <stdexcept>

MidiManager::MidiManager (std::vector<std::string> fragments)
    : MidiManager (std::move (fragments), nullptr)
{
}

MidiManager::MidiManager (std::vector<std::string> fragments, std::shared_ptr<MidiPortBackend> ports)
    : portNameFragments (std::move (fragments)),
      backend (ports != nullptr ? std::move (ports) : std::make_shared<JuceMidiPortBackend>())
{
}

MidiManager::~MidiManager()
{
    // The owner disconnects first; closing here as well keeps the input from calling a destroyed
    // manager.
    disconnect();
}

std::string MidiManager::findPort (bool inputs)
{
    const auto names = inputs ? backend->getInputNames() : backend->getOutputNames();
    for (const auto& fragment : portNameFragments)
        for (const auto& name : names)
            if (! name.empty() && name.find (fragment) != std::string::npos)
                return name;
    return {};
}

bool MidiManager::isDevicePresent()
{
    return ! findPort (true).empty() && ! findPort (false).empty();
}

void MidiManager::connect (const std::function<bool()>& cancelled)
{
    clearErrors();
    const auto serial = closeSerial.load();
    try
    {
        const auto result = callOnMessageThread ([this, serial] { openPortsFor (serial); }, messageThreadWaitMs, [&]
        {
            return closeSerial.load() != serial || (cancelled != nullptr && cancelled());
        });
        if (result == MessageThreadCallResult::timedOut)
            reportError ("Error opening MIDI ports: the message thread did not answer");
    }
    catch (const std::exception&)
    {
        debugLog ("ERROR opening Midi port!");
    }
}

void MidiManager::openPorts()
{
    openPortsFor (closeSerial.load());
}

void MidiManager::openPortsFor (uint64_t serial)
{
    closePorts();

    const auto inName = findPort (true);
    const auto outName = findPort (false);

    // Locals until both are open: whatever fails below closes both on the way out.
    auto newOutput = backend->openOutput (outName);
    auto newInput = backend->openInput (inName, *this);

    if (newOutput == nullptr)
    {
        const auto text = "Error opening output MIDI port: " + outName;
        reportError (text);
        throw std::runtime_error (text);
    }
    if (newInput == nullptr)
    {
        const auto text = "Error opening input MIDI port: " + inName;
        reportError (text);
        throw std::runtime_error (text);
    }

    newInput->start();

    const std::scoped_lock lock (portMutex);
    if (closeSerial.load() != serial)
        return; // disconnected meanwhile: the new ports close again on the way out
    output = std::move (newOutput);
    input = std::move (newInput);
}

void MidiManager::disconnect()
{
    {
        const std::scoped_lock lock (portMutex);
        ++closeSerial;
    }
    closePorts();
}

void MidiManager::closePorts()
{
    std::unique_ptr<MidiOutputPort> oldOutput;
    std::unique_ptr<MidiInputPort> oldInput;
    {
        const std::scoped_lock lock (portMutex);
        oldOutput = std::move (output);
        oldInput = std::move (input);
    }
    // Closed outside the lock: closing the input waits for a delivery in progress, whose listener
    // may be sending.
    oldInput.reset();
    oldOutput.reset();
}

bool MidiManager::isOpen() const
{
    const std::scoped_lock lock (portMutex);
    return output != nullptr && input != nullptr;
}

void MidiManager::sendMessage (const juce::MidiMessage& message)
{
    const std::scoped_lock lock (portMutex);
    if (output != nullptr)
        output->sendMessageNow (message);
}

void MidiManager::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    // Each listener on its own: one that throws neither reaches the input thread nor keeps the
    // message from the others.
    try
    {
        call ([source, &message] (juce::MidiInputCallback*& listener)
        {
            callLoggingExceptions ("ERROR in MIDI input listener",
                                   [&] { listener->handleIncomingMidiMessage (source, message); });
        });
    }
    catch (...)
    {
        debugLog ("ERROR passing on an incoming MIDI message");
    }
}
