#pragma once

#include "link/InMemoryMidiBackend.h"
#include "link/SysExMessage.h"
#include "sim/PedalFault.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A pedal in memory: it plugs into an InMemoryMidiBackend under the port names of its model and
// answers the protocol from the exchanges registered with it, one handler per request template
// (the newest registration for a request wins). Out of the box it answers the identity request and
// the mode and audio switches with a status reply; the features of the pedal register their own
// exchanges (see addExchange).
//
// Tests can also script it: expected exchanges are answered in the order given, and while one is
// pending any other message is unexpected. Unexpected messages go to a handler (a test makes them
// fail, showing the bytes) and are kept for inspection.
//
// Exchanges run on the cable's device thread, one message at a time, in the order received.
class SimulatedPedal
{
public:
    enum class Model
    {
        vornRSeries,
        tmx4
    };

    struct Settings
    {
        Model model = Model::vornRSeries;
        std::string inputPortName {};  // as the host lists it; empty: the model's name
        std::string outputPortName {}; // empty: the model's name
        uint32_t deviceId = 0;      // 0: the model's identifier
        std::string firmwareVersion = "1.10";
    };

    // The replies of one exchange, in order.
    using Replies = std::vector<juce::MidiMessage>;
    // Handles a request that matched the exchange's template (the copy holds what was captured).
    using ExchangeHandler = std::function<Replies (const SysExMessage& request)>;
    using MessageHandler = std::function<void (const juce::MidiMessage& message)>;

    static constexpr uint32_t vornRSeriesDeviceId = 0x6E000800;
    static constexpr uint32_t tmx4DeviceId = 0x6E001000;
    static std::string portNameOf (Model model);

    explicit SimulatedPedal (std::shared_ptr<InMemoryMidiBackend> ports);
    SimulatedPedal (std::shared_ptr<InMemoryMidiBackend> ports, Settings settings);
    ~SimulatedPedal(); // unplugs

    SimulatedPedal (const SimulatedPedal&) = delete;
    SimulatedPedal& operator= (const SimulatedPedal&) = delete;

    const Settings& getSettings() const { return settings; }

    // Plugging in makes the ports appear in the backend's lists; unplugging removes them and cuts
    // the line (what is still on the way is lost). Both may be called from an exchange.
    void plug();
    void unplug();
    bool isPlugged() const;

    // Exchanges by request template number (0 to 63) or by a template of the test's own.
    void addExchange (int requestTemplate, ExchangeHandler handler);
    void addExchange (const SysExMessage& requestTemplate, ExchangeHandler handler, int templateNumber = -1);

    // The status code with which a mode or audio switch (templates 3 to 10) is answered; 0 is OK.
    void setStatusCode (int requestTemplate, uint8_t code);
    uint8_t getStatusCode (int requestTemplate) const;

    // Scripted exchanges, answered once each in the order given.
    void expectExchange (int requestTemplate, Replies replies);
    void expectExchange (const SysExMessage& requestTemplate, Replies replies);
    size_t getPendingExpectationCount() const;

    // Faults and the line rate (bytes per second, both directions; 0 is unlimited).
    void setFault (const PedalFault& fault);
    void clearFault();
    void setLinkRate (uint32_t bytesPerSecond);

    // A message of the pedal's own (a parameter turned on the pedal, tuner data...).
    void send (const juce::MidiMessage& message, int delayMs = 0);

    // Every message received while plugged in (the latest receivedLogLimit of them), and the count.
    std::vector<juce::MidiMessage> getReceivedMessages() const;
    size_t getReceivedCount() const;
    // Bytes (whole messages, status and end bytes included) received and sent while plugged in.
    uint64_t getReceivedByteCount() const;
    uint64_t getSentByteCount() const;
    // Waits until at least count messages have been received; false when timeoutMs passed first.
    bool waitForReceivedCount (size_t count, int timeoutMs) const;

    void setUnexpectedMessageHandler (MessageHandler handler);
    // The first receivedLogLimit unexpected messages.
    std::vector<juce::MidiMessage> getUnexpectedMessages() const;

    static constexpr size_t receivedLogLimit = 4096;

private:
    struct Exchange
    {
        SysExMessage request;
        ExchangeHandler handler;
        int templateNumber;
    };

    void addDefaultExchanges();
    void receive (const juce::MidiMessage& message);
    bool takeFault (int templateNumber, PedalFault& fault);
    void answer (Replies replies, int templateNumber);

    const std::shared_ptr<InMemoryMidiBackend> ports;
    const Settings settings;

    mutable std::mutex mutex;
    mutable std::condition_variable receivedChanged;
    std::shared_ptr<InMemoryMidiCable> cable;
    std::vector<Exchange> exchanges;
    std::deque<Exchange> script;
    std::vector<uint8_t> statusCodes;
    PedalFault fault;
    uint32_t linkRate = 0;
    std::deque<juce::MidiMessage> received;
    size_t receivedCount = 0;
    uint64_t receivedBytes = 0;
    uint64_t sentBytes = 0;
    std::vector<juce::MidiMessage> unexpected;
    MessageHandler unexpectedHandler;
};
