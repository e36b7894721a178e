#include "link/MidiManager.h"

#include "link/Constants.h"
#include "link/DebugLog.h"
#include "link/InMemoryMidiBackend.h"
#include "support/MessageLoop.h"
#include "support/MidiCollector.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace
{
    using namespace std::chrono_literals;
    using testing_support::MidiCollector;
    using Bytes = std::vector<uint8_t>;

    const std::vector<std::string>& fragments = acceptedPortNames;

    // In-memory ports that can refuse to open inputs, and count the outputs left open.
    class RefusingBackend : public MidiPortBackend
    {
    public:
        std::vector<std::string> getInputNames() override { return ports.getInputNames(); }
        std::vector<std::string> getOutputNames() override { return ports.getOutputNames(); }

        std::unique_ptr<MidiOutputPort> openOutput (const std::string& name) override
        {
            struct Counted : MidiOutputPort
            {
                Counted (std::unique_ptr<MidiOutputPort> p, std::atomic<int>& c) : port (std::move (p)), count (c) { ++count; }
                ~Counted() override { --count; }
                void sendMessageNow (const juce::MidiMessage& m) override { port->sendMessageNow (m); }
                std::unique_ptr<MidiOutputPort> port;
                std::atomic<int>& count;
            };
            auto port = ports.openOutput (name);
            return port == nullptr ? nullptr : std::make_unique<Counted> (std::move (port), openOutputs);
        }

        std::unique_ptr<MidiInputPort> openInput (const std::string& name, juce::MidiInputCallback& callback) override
        {
            return refuseInputs ? nullptr : ports.openInput (name, callback);
        }

        InMemoryMidiBackend ports;
        std::atomic<bool> refuseInputs { false };
        std::atomic<int> openOutputs { 0 };
    };

    struct MidiManagerTest : ::testing::Test
    {
        MidiCollector device; // outlives the ports, which deliver to it
        std::shared_ptr<InMemoryMidiBackend> ports = std::make_shared<InMemoryMidiBackend>();

        std::shared_ptr<InMemoryMidiCable> plugDevice (const std::string& name)
        {
            return ports->plug (name, name, [this] (const juce::MidiMessage& m) { device.receive (m); });
        }
    };
}

TEST_F (MidiManagerTest, FindsPortsByTheFirstFragmentThatAnyNameContains)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> plugged; // input name, output name
        std::string input, output;
    };
    const std::vector<Case> cases {
        { "fragment order beats list order", { { "TMX-4 MIDI 1", "TMX-4 MIDI 1" }, { "VORN R Series MIDI 1", "VORN R Series MIDI 1" } },
          "VORN R Series MIDI 1", "VORN R Series MIDI 1" },
        { "first in the list among one fragment", { { "TMX-4 A", "TMX-4 A" }, { "TMX-4 B", "TMX-4 B" } }, "TMX-4 A", "TMX-4 A" },
        { "case matters", { { "vorn r series MIDI 1", "vorn r series MIDI 1" }, { "Synth", "Synth" } }, "", "" },
        { "inputs and outputs apart", { { "TMX-4 In", "" }, { "", "VORN R Series Out" } }, "TMX-4 In", "VORN R Series Out" },
        { "input without output", { { "VORN R Series MIDI 1", "" } }, "VORN R Series MIDI 1", "" },
        { "nothing plugged", {}, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto backend = std::make_shared<InMemoryMidiBackend>();
        std::vector<std::shared_ptr<InMemoryMidiCable>> cables;
        for (const auto& [in, out] : c.plugged)
            cables.push_back (backend->plug (in, out, {}));

        MidiManager manager (fragments, backend);
        EXPECT_EQ (manager.findPort (true), c.input);
        EXPECT_EQ (manager.findPort (false), c.output);
        EXPECT_EQ (manager.isDevicePresent(), ! c.input.empty() && ! c.output.empty());
    }
}

TEST_F (MidiManagerTest, ConnectsSendsAndPassesEveryMessageToEachListenerInOrder)
{
    auto cable = plugDevice ("VORN R Series MIDI 1");
    MidiManager manager (fragments, ports);

    struct Listener : juce::MidiInputCallback
    {
        Listener (std::vector<int>& o, int i) : order (o), id (i) {}
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { order.push_back (id); }
        std::vector<int>& order;
        int id;
    };
    std::vector<int> order; // written on the input thread only, read after the collector saw everything
    Listener first (order, 1), second (order, 2);
    MidiCollector last;
    manager.addListener (&first);
    manager.addListener (&second);
    manager.addListener (&last);

    manager.connect();
    ASSERT_TRUE (manager.isOpen());
    EXPECT_EQ (manager.getLastError(), "-");

    manager.sendMessage (testing_support::sysExOf ({ 0x7E, 0x00, 0x06, 0x01 }));
    ASSERT_TRUE (device.waitFor (1));
    EXPECT_EQ (device.messages()[0], (Bytes { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 }));

    // Nothing is filtered: clock, channel and system-exclusive messages all pass.
    cable->sendToHost (juce::MidiMessage::midiClock());
    cable->sendToHost (juce::MidiMessage::programChange (1, 3));
    cable->sendToHost (testing_support::sysExOf ({ 0x52, 0x00, 0x6E, 0x00, 0x00 }));
    ASSERT_TRUE (last.waitFor (3));
    EXPECT_EQ (last.messages()[0], (Bytes { 0xF8 }));
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 1, 2, 1, 2 }));

    // Connecting again closes and reopens.
    manager.connect();
    EXPECT_TRUE (manager.isOpen());

    manager.disconnect();
    EXPECT_FALSE (manager.isOpen());
    manager.sendMessage (testing_support::sysExOf ({ 0x01 }));
    cable->sendToHost (testing_support::sysExOf ({ 0x02 }));
    std::this_thread::sleep_for (20ms);
    EXPECT_EQ (device.count(), 1u);
    EXPECT_EQ (last.count(), 3u);
}

TEST_F (MidiManagerTest, AFailedOpenClosesBothPortsAndIsOnlyReported)
{
    std::vector<std::string> log;
    const auto previousSink = setDebugLogSink ([&log] (const std::string& line) { log.push_back (line); });

    auto backend = std::make_shared<RefusingBackend>();
    auto cable = backend->ports.plug ("TMX-4 MIDI 1", "TMX-4 MIDI 1", {});
    backend->refuseInputs = true;
    MidiManager manager (fragments, backend);

    EXPECT_NO_THROW (manager.connect());
    EXPECT_FALSE (manager.isOpen());
    EXPECT_EQ (backend->openOutputs, 0) << "the output that did open is closed again";
    EXPECT_EQ (manager.getLastError(), "Error opening input MIDI port: TMX-4 MIDI 1");

    // The text is also thrown by the work itself; connect clears the list each time.
    EXPECT_THROW (manager.openPorts(), std::runtime_error);
    manager.connect();
    EXPECT_EQ (manager.getErrors().size(), 1u);

    // No accepted port at all: the output is tested first, with an empty name.
    backend->ports.unplug (cable);
    backend->refuseInputs = false;
    manager.connect();
    EXPECT_EQ (manager.getLastError(), "Error opening output MIDI port: ");

    setDebugLogSink (previousSink);
    EXPECT_NE (std::find (log.begin(), log.end(), "ERROR opening Midi port!"), log.end());
}

TEST_F (MidiManagerTest, AListenerThatThrowsKeepsTheMessageFromNobodyAndTheInputThreadAlive)
{
    auto cable = plugDevice ("VORN R Series MIDI 1");
    MidiManager manager (fragments, ports);

    struct Throwing : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            if (m.isProgramChange())
                throw std::runtime_error ("listener failed");
            throw 42;
        }
    } throwing;
    MidiCollector after;
    manager.addListener (&throwing);
    manager.addListener (&after);
    manager.connect();

    std::vector<std::string> log;
    std::mutex logMutex;
    const auto previousSink = setDebugLogSink ([&] (const std::string& line)
    {
        const std::scoped_lock lock (logMutex);
        log.push_back (line);
    });

    cable->sendToHost (juce::MidiMessage::programChange (1, 1));
    cable->sendToHost (juce::MidiMessage::controllerEvent (1, 0x62, 1));
    cable->sendToHost (juce::MidiMessage::programChange (1, 2));
    EXPECT_TRUE (after.waitFor (3)) << "every message passed the throwing listener on, on an input thread that lives on";
    manager.disconnect();

    setDebugLogSink (previousSink);
    EXPECT_EQ (std::count (log.begin(), log.end(), "ERROR in MIDI input listener: listener failed"), 2);
    EXPECT_EQ (std::count (log.begin(), log.end(), "ERROR in MIDI input listener: unknown exception"), 1);
}

TEST_F (MidiManagerTest, SendingWhileAnotherThreadReconnectsIsSafe)
{
    plugDevice ("VORN R Series MIDI 1");
    MidiManager manager (fragments, ports);
    manager.connect();

    std::atomic<bool> stop { false };
    std::thread sender ([&]
    {
        while (! stop)
            manager.sendMessage (juce::MidiMessage::controllerEvent (1, 7, 1));
    });
    for (int i = 0; i < 200; ++i)
    {
        manager.disconnect();
        manager.openPorts();
    }
    stop = true;
    sender.join();
    EXPECT_TRUE (manager.isOpen());
}

TEST_F (MidiManagerTest, ConnectOpensOnTheMessageThreadAndADisconnectMeanwhileCancelsIt)
{
    plugDevice ("VORN R Series MIDI 1");
    MidiManager manager (fragments, ports);

    // From another thread, connect waits for the message thread to open the ports.
    auto connecting = std::async (std::launch::async, [&] { manager.connect(); });
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return connecting.wait_for (0s) == std::future_status::ready; }));
    EXPECT_TRUE (manager.isOpen());
    manager.disconnect();

    // Whether a connect has begun to wait for the message thread (it then asks its cancel test),
    // waited for without running the message loop.
    std::atomic<bool> waiting { false };
    const auto waitUntilWaiting = [&]
    {
        const auto deadline = std::chrono::steady_clock::now() + testing_support::ampleWait;
        while (! waiting && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (1ms);
        return waiting.exchange (false);
    };

    // A disconnect while the message thread has not got to it yet: connect gives up at once and
    // nothing opens later.
    auto cancelled = std::async (std::launch::async, [&]
    {
        manager.connect ([&]
        {
            waiting = true;
            return false; // only the disconnect cancels
        });
    });
    ASSERT_TRUE (waitUntilWaiting());
    manager.disconnect();
    EXPECT_EQ (cancelled.wait_for (testing_support::ampleWait), std::future_status::ready);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_FALSE (manager.isOpen());

    // So does the caller's own cancel test.
    std::atomic<bool> giveUp { false };
    auto withdrawn = std::async (std::launch::async, [&]
    {
        manager.connect ([&]
        {
            waiting = true;
            return giveUp.load();
        });
    });
    ASSERT_TRUE (waitUntilWaiting());
    giveUp = true;
    EXPECT_EQ (withdrawn.wait_for (testing_support::ampleWait), std::future_status::ready);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_FALSE (manager.isOpen());
}
