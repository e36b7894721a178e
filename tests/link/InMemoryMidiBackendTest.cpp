/*
 * Exercises simulated MIDI ports: plug creates a cable with named ends, openInput and openOutput
 * find it by name, and messages then travel between the host's ports and the device's receiver.
 * Delivery happens on another thread, so the tests wait with a deadline before they look at
 * results. Listeners and collectors are declared before the ports because they must still exist
 * while something can be delivered.
 */
#include "link/InMemoryMidiBackend.h"

#include "support/MidiCollector.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
    using namespace std::chrono_literals;
    using testing_support::MidiCollector;

    // Adds the SysEx frame, so a body of 0x01 arrives as F0 01 F7.
    juce::MidiMessage sysEx (std::initializer_list<uint8_t> body)
    {
        return testing_support::sysExOf (body);
    }
}

TEST (InMemoryMidiBackend, ListsPluggedPortsInPlugOrderAndForgetsUnpluggedOnes)
{
    InMemoryMidiBackend ports;
    auto first = ports.plug ("TMX-4 MIDI 1", "TMX-4 MIDI 1", {});
    // An empty output name means the cable has no output: it is missing from the output list, and
    // opening "" finds nothing.
    auto inputOnly = ports.plug ("Only In", "", {});
    auto second = ports.plug ("VORN R Series MIDI 1", "VORN R Series Out", {});

    EXPECT_EQ (ports.getInputNames(), (std::vector<std::string> { "TMX-4 MIDI 1", "Only In", "VORN R Series MIDI 1" }));
    EXPECT_EQ (ports.getOutputNames(), (std::vector<std::string> { "TMX-4 MIDI 1", "VORN R Series Out" }));

    ports.unplug (first);
    EXPECT_FALSE (first->isPlugged());
    EXPECT_EQ (ports.getInputNames(), (std::vector<std::string> { "Only In", "VORN R Series MIDI 1" }));
    EXPECT_EQ (ports.openOutput ("TMX-4 MIDI 1"), nullptr);
    EXPECT_EQ (ports.openOutput (""), nullptr);

    MidiCollector collector;
    EXPECT_EQ (ports.openInput ("VORN R Series Out", collector), nullptr) << "names are exact and per direction";
    EXPECT_NE (ports.openInput ("VORN R Series MIDI 1", collector), nullptr);
}

TEST (InMemoryMidiBackend, CarriesMessagesBothWaysInOrderOnceTheInputIsStarted)
{
    MidiCollector device, host; // outlive the ports, which deliver to them
    InMemoryMidiBackend ports;
    auto cable = ports.plug ("Pedal", "Pedal", [&device] (const juce::MidiMessage& m) { device.receive (m); });

    auto output = ports.openOutput ("Pedal");
    auto input = ports.openInput ("Pedal", host);
    ASSERT_NE (output, nullptr);
    ASSERT_NE (input, nullptr);

    // Sent while the input is open but not started. If it were kept, it would appear as the first
    // host message and shift the comparisons below.
    cable->sendToHost (sysEx ({ 0x01 }));
    // Not started: nothing is delivered, and nothing is kept for later.
    std::this_thread::sleep_for (30ms);
    EXPECT_TRUE (host.messages().empty());

    input->start();
    for (uint8_t i = 0; i < 50; ++i)
    {
        output->sendMessageNow (sysEx ({ 0x10, i }));
        // Channel 1 gives the status byte 0xB0 expected below. Sending both ways in turn shows
        // that each direction keeps its own order.
        cable->sendToHost (juce::MidiMessage::controllerEvent (1, 0x62, i));
    }
    // Stops the test if messages are missing, since the loop below indexes 50 entries.
    ASSERT_TRUE (device.waitFor (50));
    ASSERT_TRUE (host.waitFor (50));

    const auto toDevice = device.messages();
    const auto toHost = host.messages();
    for (uint8_t i = 0; i < 50; ++i)
    {
        EXPECT_EQ (toDevice[i], (std::vector<uint8_t> { 0xF0, 0x10, i, 0xF7 }));
        EXPECT_EQ (toHost[i], (std::vector<uint8_t> { 0xB0, 0x62, i }));
    }
}

TEST (InMemoryMidiBackend, ClosingAnInputWaitsForTheDeliveryInProgress)
{
    struct SlowListener : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override
        {
            ++entered;
            inside = true;
            std::this_thread::sleep_for (100ms);
            inside = false;
        }
        // Atomic because the delivering thread writes these while the test thread reads them.
        std::atomic<bool> inside { false };
        std::atomic<int> entered { 0 };
    } listener;

    InMemoryMidiBackend ports;
    auto cable = ports.plug ("Pedal", "Pedal", {});
    auto input = ports.openInput ("Pedal", listener);
    input->start();
    cable->sendToHost (sysEx ({ 0x01 }));
    // Waits behind the first message, whose handler takes 100 ms, so there is still something
    // pending when the input is closed.
    cable->sendToHost (sysEx ({ 0x02 }));

    const auto deadline = std::chrono::steady_clock::now() + testing_support::ampleWait;
    while (! listener.inside && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Tests the counter and not inside, which may already be false again if this thread was slow.
    ASSERT_GT (listener.entered, 0) << "no delivery began";
    // Has to block until a running handler has returned; otherwise inside could still be true on
    // the next line.
    input.reset();

    EXPECT_FALSE (listener.inside) << "the listener may be destroyed once the port is closed";
    // Read after closing, so it does not matter whether one or both messages got through before.
    const int deliveredBeforeClose = listener.entered;
    // Longer than the 100 ms a handler takes, which gives a stray delivery time to show up in the
    // count.
    std::this_thread::sleep_for (150ms);
    EXPECT_EQ (listener.entered, deliveredBeforeClose) << "nothing is delivered after the port closed";
}

TEST (InMemoryMidiBackend, UnpluggedPortsStayOpenButCarryNothingAndAReplugWorksAgain)
{
    MidiCollector device, host; // outlive the ports, which deliver to them
    InMemoryMidiBackend ports;
    const auto receiver = [&device] (const juce::MidiMessage& m) { device.receive (m); };
    auto cable = ports.plug ("Pedal", "Pedal", receiver);
    auto output = ports.openOutput ("Pedal");
    auto input = ports.openInput ("Pedal", host);
    input->start();

    ports.unplug (cable);
    // Sending through a port whose cable is gone must be harmless and silent. The same holds for
    // the device side on the next line.
    output->sendMessageNow (sysEx ({ 0x01 }));
    cable->sendToHost (sysEx ({ 0x02 }));

    // The same names give a new cable. The ports opened earlier stay tied to the old one, so new
    // ones are opened.
    auto again = ports.plug ("Pedal", "Pedal", receiver);
    auto newOutput = ports.openOutput ("Pedal");
    auto newInput = ports.openInput ("Pedal", host);
    newInput->start();
    newOutput->sendMessageNow (sysEx ({ 0x03 }));
    again->sendToHost (sysEx ({ 0x04 }));

    ASSERT_TRUE (device.waitFor (1));
    ASSERT_TRUE (host.waitFor (1));
    // Leaves time for 0x01 or 0x02 to turn up late; the comparisons below cover the complete lists
    // and would then fail.
    std::this_thread::sleep_for (20ms);
    EXPECT_EQ (device.messages(), (std::vector<std::vector<uint8_t>> { { 0xF0, 0x03, 0xF7 } }));
    EXPECT_EQ (host.messages(), (std::vector<std::vector<uint8_t>> { { 0xF0, 0x04, 0xF7 } }));
}

TEST (InMemoryMidiBackend, ADeviceMayPullItsPlugWhileHandlingAMessage)
{
    InMemoryMidiBackend ports;
    // Declared ahead of plug because the receiver captures it by reference and releases it later.
    std::shared_ptr<InMemoryMidiCable> cable;
    std::atomic<bool> done { false };
    cable = ports.plug ("Pedal", "Pedal", [&] (const juce::MidiMessage&)
    {
        ports.unplug (cable);
        // If this destroys the cable, it does so on the thread the cable runs, and a thread cannot
        // join itself. Setting done afterwards proves that the release returned.
        cable.reset(); // the last owner lets go on the cable's own thread
        done = true;
    });

    {
        auto output = ports.openOutput ("Pedal");
        output->sendMessageNow (sysEx ({ 0x01 }));
    } // the output's share of the cable goes first

    const auto deadline = std::chrono::steady_clock::now() + testing_support::ampleWait;
    while (! done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (1ms);
    EXPECT_TRUE (done);
    EXPECT_TRUE (ports.getInputNames().empty());
}

TEST (InMemoryMidiBackend, LineRateAndDelaysHoldMessagesBackInOrder)
{
    MidiCollector host;
    InMemoryMidiBackend ports;
    auto cable = ports.plug ("Pedal", "Pedal", {});
    auto input = ports.openInput ("Pedal", host);
    input->start();

    // 100 messages of 10 bytes at 10000 bytes per second cross the line in no less than 100 ms.
    cable->setBytesPerSecond (10000);
    // Taken before the first send so that the whole transfer is measured.
    const auto start = std::chrono::steady_clock::now();
    // Eight body bytes plus F0 and F7 make the 10 bytes. The counter stays below 0x80 and is thus
    // a valid data byte.
    for (uint8_t i = 0; i < 100; ++i)
        cable->sendToHost (sysEx ({ i, 0, 0, 0, 0, 0, 0, 0 }));
    ASSERT_TRUE (host.waitFor (100));
    // Allows 5 ms less than the calculated 100 ms as a tolerance.
    EXPECT_GE (std::chrono::steady_clock::now() - start, 95ms);

    // A late message holds back the one behind it.
    cable->setBytesPerSecond (0);
    cable->sendToHost (sysEx ({ 0x70 }), 60);
    // Has no delay of its own but must not overtake the message held back for 60 ms.
    cable->sendToHost (sysEx ({ 0x71 }));
    // The collector still holds the first 100 messages, so the two new ones make 102 and sit at
    // indices 100 and 101.
    ASSERT_TRUE (host.waitFor (102));
    const auto messages = host.messages();
    EXPECT_EQ (messages[100], (std::vector<uint8_t> { 0xF0, 0x70, 0xF7 }));
    EXPECT_EQ (messages[101], (std::vector<uint8_t> { 0xF0, 0x71, 0xF7 }));
    // Index 1 is the first byte after F0, the counter value given when sending.
    for (uint8_t i = 0; i < 100; ++i)
        EXPECT_EQ (messages[i][1], i);
}
