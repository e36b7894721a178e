/*
 * Answers a host's MIDI messages as a pedal would, from handlers matched by request template. Each
 * message comes in through receive on the cable's thread, is logged and counted, and is matched
 * against the script or, when that is empty, the registered exchanges. The handler's replies then
 * go through answer, which lets a pending fault spoil them, and send, which puts them on the
 * cable. One mutex guards the state that changes. It is not recursive, so handlers, callbacks and
 * the backend's plug and unplug are called with it released.
 */
#include "sim/SimulatedPedal.h"

#include "link/DebugLog.h"
#include "link/MessageTemplates.h"
#include "sim/PedalMessages.h"

#include <algorithm>
#include <chrono>

namespace
{
    // Runs before the settings member becomes const, so the rest of the class never meets a blank
    // port name or a zero device id. A TMX-4 with nothing else set gets "TMX-4 MIDI 1" for both
    // ports and 0x6E001000; a value the caller gave is kept.
    SimulatedPedal::Settings completed (SimulatedPedal::Settings settings)
    {
        const auto name = SimulatedPedal::portNameOf (settings.model);
        if (settings.inputPortName.empty())
            settings.inputPortName = name;
        if (settings.outputPortName.empty())
            settings.outputPortName = name;
        if (settings.deviceId == 0)
            settings.deviceId = settings.model == SimulatedPedal::Model::tmx4 ? SimulatedPedal::tmx4DeviceId
                                                                              : SimulatedPedal::vornRSeriesDeviceId;
        return settings;
    }

    // The mode and audio switches, each answered with a status reply.
    constexpr int firstSwitchTemplate = SysExTemplate::EnterAsyncMode;
    // Both ends are included by the loop in addDefaultExchanges, so every template number between
    // them must be a switch too.
    constexpr int lastSwitchTemplate = SysExTemplate::EnableUi;

    // Adds one within the width of the field, so that the message stays valid MIDI: a device byte
    // of 0x7F wraps to 0x00, and the status byte 0xBF becomes 0xB0, the same command on the next
    // channel. Other messages come back unchanged.
    juce::MidiMessage withWrongDeviceByte (const juce::MidiMessage& message)
    {
        std::vector<uint8_t> raw (message.getRawData(), message.getRawData() + message.getRawDataSize());
        if (raw.size() > 2 && raw.front() == 0xF0)
            raw[2] = static_cast<uint8_t> ((raw[2] + 1) & 0x7F); // the device byte, second of the body
        else if (! raw.empty() && raw.front() >= 0x80 && raw.front() < 0xF0)
            raw[0] = static_cast<uint8_t> ((raw[0] & 0xF0) | ((raw[0] + 1) & 0x0F));
        return juce::MidiMessage (raw.data(), static_cast<int> (raw.size()));
    }

    juce::MidiMessage truncated (const juce::MidiMessage& message)
    {
        const auto* raw = message.getRawData();
        const auto size = message.getRawDataSize();
        if (message.isSysEx())
        {
            // The size counts the 0xF0 and 0xF7 bytes, and createSysExMessage adds them again. A
            // message of 12 bytes has a body of 10, keeps 5 of them and goes out as 7 bytes, short
            // but still properly framed.
            const auto bodySize = size - 2;
            return juce::MidiMessage::createSysExMessage (raw + 1, bodySize / 2);
        }
        return juce::MidiMessage (raw, std::max (1, size - 1));
    }
}

std::string SimulatedPedal::portNameOf (Model model)
{
    return model == Model::tmx4 ? "TMX-4 MIDI 1" : "VORN R Series MIDI 1";
}

SimulatedPedal::SimulatedPedal (std::shared_ptr<InMemoryMidiBackend> backend)
    : SimulatedPedal (std::move (backend), Settings {})
{
}

// Every status code starts at 0, so the switches answer OK until setStatusCode says otherwise. The
// table is indexed by template number and must exist before a default exchange can run.
SimulatedPedal::SimulatedPedal (std::shared_ptr<InMemoryMidiBackend> backend, Settings s)
    : ports (std::move (backend)), settings (completed (std::move (s))),
      statusCodes (SysExTemplate::count, 0)
{
    addDefaultExchanges();
}

SimulatedPedal::~SimulatedPedal()
{
    // The cable's callback and the default handlers hold this, so the line must be cut while the
    // members still exist.
    unplug();
}

void SimulatedPedal::addDefaultExchanges()
{
    addExchange (SysExTemplate::IdentityRequest, [this] (const SysExMessage&)
    {
        return Replies { PedalMessages::identityReply (settings.deviceId, settings.firmwareVersion) };
    });

    for (int request = firstSwitchTemplate; request <= lastSwitchTemplate; ++request)
        addExchange (request, [this, request] (const SysExMessage&)
        {
            // The handler can lock here because receive has let go of the mutex before calling it.
            // The code is read for each request, so a change made by setStatusCode shows in the
            // next answer.
            const std::scoped_lock lock (mutex);
            return Replies { PedalMessages::status (statusCodes[static_cast<size_t> (request)]) };
        });
}

void SimulatedPedal::plug()
{
    if (isPlugged())
        return;

    // Plugged outside the lock, which exchanges running on the cable's thread take.
    auto plugged = ports->plug (settings.inputPortName, settings.outputPortName,
                                [this] (const juce::MidiMessage& message) { receive (message); });
    {
        const std::scoped_lock lock (mutex);
        if (cable == nullptr)
        {
            cable = plugged;
            // A rate set while unplugged was only stored; each new cable is given it here.
            cable->setBytesPerSecond (linkRate);
            return;
        }
    }
    ports->unplug (plugged); // plugged in twice at once: keep the first
}

void SimulatedPedal::unplug()
{
    std::shared_ptr<InMemoryMidiCable> pulled;
    {
        const std::scoped_lock lock (mutex);
        pulled = cable;
    }
    if (pulled == nullptr)
        return;
    // Outside the lock: unplugging waits for an exchange running on the device thread. The cable is
    // let go only once it is cut, so that a pedal that no longer reports being plugged in is gone
    // from the port lists and hears nothing more.
    ports->unplug (pulled);
    const std::scoped_lock lock (mutex);
    // The lock was released meanwhile, so another thread may have finished unplugging and plugged
    // in anew. That newer cable must not be dropped.
    if (cable == pulled)
        cable.reset();
}

bool SimulatedPedal::isPlugged() const
{
    const std::scoped_lock lock (mutex);
    return cable != nullptr;
}

void SimulatedPedal::addExchange (int requestTemplate, ExchangeHandler handler)
{
    addExchange (SysExTemplate::get (requestTemplate), std::move (handler), requestTemplate);
}

void SimulatedPedal::addExchange (const SysExMessage& requestTemplate, ExchangeHandler handler, int templateNumber)
{
    // Appending is enough to override an earlier exchange, a default one included, because receive
    // searches from the back. An exchange left with template number -1 is spoiled only by faults
    // that name no template.
    const std::scoped_lock lock (mutex);
    exchanges.push_back ({ requestTemplate, std::move (handler), templateNumber });
}

void SimulatedPedal::setStatusCode (int requestTemplate, uint8_t code)
{
    const std::scoped_lock lock (mutex);
    // A number outside the template table, negative ones included, makes at() throw
    // std::out_of_range.
    statusCodes.at (static_cast<size_t> (requestTemplate)) = code;
}

void SimulatedPedal::expectExchange (int requestTemplate, Replies replies)
{
    const std::scoped_lock lock (mutex);
    script.push_back ({ SysExTemplate::get (requestTemplate),
                        [r = std::move (replies)] (const SysExMessage&) { return r; }, requestTemplate });
}

void SimulatedPedal::expectExchange (const SysExMessage& requestTemplate, Replies replies)
{
    const std::scoped_lock lock (mutex);
    script.push_back ({ requestTemplate, [r = std::move (replies)] (const SysExMessage&) { return r; }, -1 });
}

uint8_t SimulatedPedal::getStatusCode (int requestTemplate) const
{
    const std::scoped_lock lock (mutex);
    return statusCodes.at (static_cast<size_t> (requestTemplate));
}

size_t SimulatedPedal::getPendingExpectationCount() const
{
    const std::scoped_lock lock (mutex);
    // An exchange leaves the script before its replies are sent, so 0 means that all requests have
    // come, not that all answers are out.
    return script.size();
}

void SimulatedPedal::setFault (const PedalFault& newFault)
{
    const std::scoped_lock lock (mutex);
    // Replaces the fault as a whole, with whatever was left of its skip and times counts.
    fault = newFault;
}

void SimulatedPedal::clearFault()
{
    setFault ({});
}

void SimulatedPedal::setLinkRate (uint32_t bytesPerSecond)
{
    const std::scoped_lock lock (mutex);
    linkRate = bytesPerSecond;
    if (cable != nullptr)
        cable->setBytesPerSecond (bytesPerSecond);
}

void SimulatedPedal::send (const juce::MidiMessage& message, int delayMs)
{
    const std::scoped_lock lock (mutex);
    if (cable == nullptr)
        return;
    // Counted when handed to the cable, so a delayed message counts at once. While unplugged,
    // messages are dropped and not counted.
    sentBytes += uint64_t (std::max (0, message.getRawDataSize()));
    cable->sendToHost (message, delayMs);
}

uint64_t SimulatedPedal::getReceivedByteCount() const
{
    const std::scoped_lock lock (mutex);
    return receivedBytes;
}

uint64_t SimulatedPedal::getSentByteCount() const
{
    const std::scoped_lock lock (mutex);
    return sentBytes;
}

std::vector<juce::MidiMessage> SimulatedPedal::getReceivedMessages() const
{
    const std::scoped_lock lock (mutex);
    return { received.begin(), received.end() };
}

size_t SimulatedPedal::getReceivedCount() const
{
    const std::scoped_lock lock (mutex);
    return receivedCount;
}

// The count runs from construction, not from this call, so a total already reached returns true at
// once. It rises before the handler runs, so true does not mean that the request has been
// answered.
bool SimulatedPedal::waitForReceivedCount (size_t count, int timeoutMs) const
{
    std::unique_lock lock (mutex);
    return receivedChanged.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                     [&] { return receivedCount >= count; });
}

void SimulatedPedal::setUnexpectedMessageHandler (MessageHandler handler)
{
    const std::scoped_lock lock (mutex);
    unexpectedHandler = std::move (handler);
}

std::vector<juce::MidiMessage> SimulatedPedal::getUnexpectedMessages() const
{
    const std::scoped_lock lock (mutex);
    return unexpected;
}

void SimulatedPedal::receive (const juce::MidiMessage& message)
{
    ExchangeHandler handler;
    MessageHandler onUnexpected;
    int templateNumber = -1;
    SysExMessage matched ({}, false, true);
    {
        const std::scoped_lock lock (mutex);
        received.push_back (message);
        // Only the log is cut: after 5000 messages it holds the last 4096, while receivedCount
        // says 5000.
        if (received.size() > receivedLogLimit)
            received.pop_front();
        ++receivedCount;
        receivedBytes += uint64_t (std::max (0, message.getRawDataSize()));
        receivedChanged.notify_all();

        if (! script.empty())
        {
            // While a scripted exchange is pending, only it may come next.
            if (script.front().request.matches (message))
            {
                handler = script.front().handler;
                templateNumber = script.front().templateNumber;
                // Copied after matches has run, so that the copy carries what was captured from
                // this message, and before pop_front destroys the entry.
                matched = script.front().request;
                script.pop_front();
            }
        }
        else
        {
            // Newest first, so that a feature's own exchange hides the default one for the same
            // request.
            for (auto exchange = exchanges.rbegin(); exchange != exchanges.rend(); ++exchange)
            {
                if (exchange->request.matches (message))
                {
                    handler = exchange->handler;
                    templateNumber = exchange->templateNumber;
                    matched = exchange->request;
                    break;
                }
            }
        }

        // Reached when no exchange matches, or when the message is not the one the script waits
        // for; in that case the script keeps its front entry and goes on waiting.
        if (handler == nullptr)
        {
            if (unexpected.size() < receivedLogLimit)
                unexpected.push_back (message);
            onUnexpected = unexpectedHandler;
        }
    }

    if (handler == nullptr)
    {
        debugLog ("Simulated pedal: unexpected message %s", PedalMessages::describe (message).c_str());
        if (onUnexpected != nullptr)
            onUnexpected (message);
        return;
    }

    // Called without the lock, since handlers take it themselves and may send or unplug.
    answer (handler (matched), templateNumber);
}

// Decides whether this exchange is spoiled and uses up the fault's counts. With skip 2 and times
// 1, the first two matching exchanges pass, the third is spoiled and the fault is then cleared.
// Exchanges of other templates leave both counts alone, and a negative times never runs out.
bool SimulatedPedal::takeFault (int templateNumber, PedalFault& taken)
{
    const std::scoped_lock lock (mutex);
    if (fault.kind == PedalFaultKind::none || fault.times == 0)
        return false;
    if (fault.requestTemplate >= 0 && fault.requestTemplate != templateNumber)
        return false;
    if (fault.skip > 0)
    {
        --fault.skip;
        return false;
    }
    // Copied first, because the next step may reset the fault.
    taken = fault;
    if (fault.times > 0 && --fault.times == 0)
        fault = {};
    return true;
}

void SimulatedPedal::answer (Replies replies, int templateNumber)
{
    PedalFault spoil;
    if (! takeFault (templateNumber, spoil))
    {
        for (const auto& reply : replies)
            send (reply);
        return;
    }

    switch (spoil.kind)
    {
        // The handler has already run, so its effects on the pedal stay although the host hears
        // nothing.
        case PedalFaultKind::noReply:
            return;
        case PedalFaultKind::lateReply:
            for (const auto& reply : replies)
                send (reply, spoil.delayMs);
            return;
        case PedalFaultKind::duplicatedReply:
            for (const auto& reply : replies)
            {
                send (reply);
                send (reply);
            }
            return;
        case PedalFaultKind::truncatedReply:
            for (const auto& reply : replies)
                send (truncated (reply));
            return;
        case PedalFaultKind::wrongDeviceByte:
            for (const auto& reply : replies)
                send (withWrongDeviceByte (reply));
            return;
        case PedalFaultKind::unplugMidExchange:
            // With repliesBeforeUnplug at 1 and three replies, one is sent and two are not. A
            // negative number sends none, and one above the reply count sends them all before the
            // line is cut.
            for (size_t i = 0; i < replies.size() && i < static_cast<size_t> (std::max (0, spoil.repliesBeforeUnplug)); ++i)
                send (replies[i]);
            unplug();
            return;
        case PedalFaultKind::none:
            break;
    }
    for (const auto& reply : replies)
        send (reply);
}
