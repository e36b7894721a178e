/*
 * Drives a simulated pedal from the host's side of an in-memory MIDI backend and compares its
 * answers byte for byte. A test builds a pedal on the fixture's backend, plugs it in, opens a Host
 * on its port name, sends raw messages and waits until the collector holds the expected number of
 * replies. Plugging in comes before opening the Host, because the pedal's ports are listed only
 * while it is plugged in. Faults, scripts, added exchanges and a link rate then change how the
 * pedal answers the same requests.
 */
#include "sim/SimulatedPedal.h"

#include "link/MessageTemplates.h"
#include "sim/PedalMessages.h"
#include "support/MidiCollector.h"
#include "support/PedalExpectations.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
    using namespace std::chrono_literals;
    using testing_support::MidiCollector;
    using testing_support::rawBytes;
    using Bytes = std::vector<uint8_t>;

    // The universal MIDI identity request; the third byte is the device byte, 00 here.
    const Bytes identityRequest { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 };
    // The 15-byte identity reply: after 06 02 come the manufacturer (52), family (6E 00), member
    // (08 00) and four version characters. The TMX-4 differs in the member alone, 10 00.
    const Bytes rSeriesIdentity { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x6E, 0x00, 0x08, 0x00, '1', '.', '1', '0', 0xF7 };

    juce::MidiMessage messageOf (const Bytes& raw)
    {
        return juce::MidiMessage (raw.data(), static_cast<int> (raw.size()));
    }

    // The host's side: both ports of the pedal open, what the pedal sends collected.
    struct Host
    {
        // One name serves both openings because the pedal lists its input and output under the
        // same name. Build a Host while the pedal is plugged in: an input that failed to open is
        // merely not started and shows up later as a wait that runs out.
        Host (InMemoryMidiBackend& ports, const std::string& name)
            : output (ports.openOutput (name)), input (ports.openInput (name, collector))
        {
            if (input != nullptr)
                input->start();
        }

        void send (const Bytes& raw) { output->sendMessageNow (messageOf (raw)); }

        // Declared before the ports, so it exists when the input is opened on it and is destroyed
        // after them.
        MidiCollector collector;
        std::unique_ptr<MidiOutputPort> output;
        std::unique_ptr<MidiInputPort> input;
    };

    struct SimulatedPedalTest : ::testing::Test
    {
        // GoogleTest builds a new fixture for each test, so ports left by one test can't appear in
        // another's lists.
        std::shared_ptr<InMemoryMidiBackend> ports = std::make_shared<InMemoryMidiBackend>();
    };
}

TEST_F (SimulatedPedalTest, PlugsInUnderTheNamesOfItsModel)
{
    SimulatedPedal rSeries (ports);
    SimulatedPedal tmx4 (ports, { .model = SimulatedPedal::Model::tmx4 });
    // Constructing a pedal lists no ports; plug() does.
    EXPECT_TRUE (ports->getInputNames().empty());

    rSeries.plug();
    tmx4.plug();
    EXPECT_EQ (ports->getInputNames(), (std::vector<std::string> { "VORN R Series MIDI 1", "TMX-4 MIDI 1" }));
    EXPECT_EQ (ports->getOutputNames(), ports->getInputNames());

    rSeries.unplug();
    EXPECT_FALSE (rSeries.isPlugged());
    EXPECT_EQ (ports->getInputNames(), (std::vector<std::string> { "TMX-4 MIDI 1" }));
}

TEST_F (SimulatedPedalTest, AnswersTheIdentityRequestAndTheSwitchesWithStatusReplies)
{
    SimulatedPedal pedal (ports);
    SimulatedPedal tmx4 (ports, { .model = SimulatedPedal::Model::tmx4 });
    testing_support::failOnUnexpectedMessages (pedal);
    testing_support::failOnUnexpectedMessages (tmx4);
    pedal.plug();
    tmx4.plug();
    Host host (*ports, "VORN R Series MIDI 1");
    Host tmxHost (*ports, "TMX-4 MIDI 1");

    host.send (identityRequest);
    tmxHost.send (identityRequest);
    // An assertion, not an expectation: a missing reply must end the test before messages()[0] is
    // read.
    ASSERT_TRUE (host.collector.waitFor (1));
    ASSERT_TRUE (tmxHost.collector.waitFor (1));
    EXPECT_EQ (host.collector.messages()[0], rSeriesIdentity);
    EXPECT_EQ (tmxHost.collector.messages()[0],
               (Bytes { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x6E, 0x00, 0x10, 0x00, '1', '.', '1', '0', 0xF7 }));

    // Gives one switch a status of its own. In the table below it is the row { 0x50, 5 }: F0 52 00
    // 6E 50 F7 must be answered with F0 52 00 6E 00 05 F7, while the other rows keep status 0.
    pedal.setStatusCode (SysExTemplate::EnterSyncMode, 5);
    const std::vector<std::pair<uint8_t, uint8_t>> switches { { 0x52, 0 }, { 0x53, 0 }, { 0x50, 5 }, { 0x51, 0 }, { 0x56, 0 }, { 0x57, 0 } };
    for (const auto& [function, code] : switches)
        host.send ({ 0xF0, 0x52, 0x00, 0x6E, function, 0xF7 });
    host.send ({ 0xF0, 0x52, 0x00, 0x6E, 0x64, 0x0E, 0xF7 });
    // The count runs from the Host's start: one identity reply, six switch replies and one for the
    // 0x64 message, 8 in all. The content of that last one isn't checked.
    ASSERT_TRUE (host.collector.waitFor (1 + switches.size() + 1));
    const auto replies = host.collector.messages();
    // Reply 0 is the identity, so switch i is answered at 1 + i.
    for (size_t i = 0; i < switches.size(); ++i)
        EXPECT_EQ (replies[1 + i], (Bytes { 0xF0, 0x52, 0x00, 0x6E, 0x00, switches[i].second, 0xF7 })) << "switch " << i;
    EXPECT_EQ (pedal.getReceivedCount(), 8u);
}

TEST_F (SimulatedPedalTest, KeepsUnexpectedMessagesAndLetsTheNewestExchangeWin)
{
    SimulatedPedal pedal (ports);
    std::vector<std::string> reported;
    pedal.setUnexpectedMessageHandler ([&] (const juce::MidiMessage& m) { reported.push_back (PedalMessages::describe (m)); });
    pedal.plug();
    Host host (*ports, pedal.getSettings().inputPortName);

    // Matches no exchange, so it gets no reply and the first message collected below belongs to
    // the identity request.
    host.send ({ 0xF0, 0x52, 0x00, 0x6E, 0x12, 0x34, 0xF7 });
    // Added after the built-in identity exchange and preferred to it: the host gets status 9
    // instead of the identity.
    pedal.addExchange (SysExTemplate::IdentityRequest, [] (const SysExMessage&)
    {
        return SimulatedPedal::Replies { PedalMessages::status (9) };
    });
    host.send (identityRequest);

    ASSERT_TRUE (host.collector.waitFor (1));
    EXPECT_EQ (host.collector.messages()[0], (Bytes { 0xF0, 0x52, 0x00, 0x6E, 0x00, 0x09, 0xF7 }));
    ASSERT_EQ (pedal.getUnexpectedMessages().size(), 1u);
    EXPECT_EQ (reported, (std::vector<std::string> { "F0 52 00 6E 12 34 F7" }));
}

TEST_F (SimulatedPedalTest, AScriptAnswersInOrderAndAnythingElseIsUnexpected)
{
    SimulatedPedal pedal (ports);
    pedal.plug();
    Host host (*ports, pedal.getSettings().inputPortName);

    pedal.expectExchange (SysExTemplate::EnterAsyncMode, { PedalMessages::status (0) });
    // One request may have several replies, sent in the order listed. The bodies are given without
    // F0 and F7, which the received message has.
    pedal.expectExchange (SysExTemplate::PatchInfoRequest, { PedalMessages::sysEx ({ 0x52, 0x00, 0x6E, 0x43, 0x01 }),
                                                             PedalMessages::status (0) });
    EXPECT_EQ (pedal.getPendingExpectationCount(), 2u);

    host.send ({ 0xF0, 0x52, 0x00, 0x6E, 0x44, 0xF7 }); // out of turn, although the pedal knows nothing else
    host.send ({ 0xF0, 0x52, 0x00, 0x6E, 0x52, 0xF7 });
    host.send ({ 0xF0, 0x52, 0x00, 0x6E, 0x44, 0xF7 });
    // Three replies: one status for 0x52, then two for the second 0x44. The early 0x44 got none
    // and did not use up its place in the script.
    ASSERT_TRUE (host.collector.waitFor (3));
    EXPECT_EQ (pedal.getPendingExpectationCount(), 0u);
    const auto replies = host.collector.messages();
    EXPECT_EQ (replies[1], (Bytes { 0xF0, 0x52, 0x00, 0x6E, 0x43, 0x01, 0xF7 }));
    ASSERT_EQ (pedal.getUnexpectedMessages().size(), 1u);
    EXPECT_EQ (rawBytes (pedal.getUnexpectedMessages()[0]), (Bytes { 0xF0, 0x52, 0x00, 0x6E, 0x44, 0xF7 }));

    // With the script done, the pedal's own exchanges answer again.
    host.send (identityRequest);
    // The collector still holds the three scripted replies, so the new one is the fourth, at index
    // 3.
    ASSERT_TRUE (host.collector.waitFor (4));
    EXPECT_EQ (host.collector.messages()[3], rSeriesIdentity);
}

TEST_F (SimulatedPedalTest, FaultSwitchesSpoilTheRepliesOfTheExchangesTheyName)
{
    struct Case
    {
        const char* name;
        PedalFault fault;
        std::vector<Bytes> expected; // what the host receives for one identity request
    };
    Bytes wrongDevice = rSeriesIdentity;
    wrongDevice[2] = 0x01;
    // The truncated reply keeps the first 7 of 15 bytes and still ends in F7. The last case aims
    // its fault at another request, so the identity reply must come through unchanged.
    const std::vector<Case> cases {
        { "no reply", { .kind = PedalFaultKind::noReply }, {} },
        { "duplicated", { .kind = PedalFaultKind::duplicatedReply }, { rSeriesIdentity, rSeriesIdentity } },
        { "truncated", { .kind = PedalFaultKind::truncatedReply }, { { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x6E, 0xF7 } } },
        { "wrong device byte", { .kind = PedalFaultKind::wrongDeviceByte }, { wrongDevice } },
        { "late", { .kind = PedalFaultKind::lateReply, .delayMs = 50 }, { rSeriesIdentity } },
        { "another exchange's fault", { .kind = PedalFaultKind::noReply, .requestTemplate = SysExTemplate::EnterAsyncMode }, { rSeriesIdentity } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatedPedal pedal (ports);
        pedal.plug();
        Host host (*ports, pedal.getSettings().inputPortName);

        auto once = c.fault;
        // Limits the fault to the first request; the second then brings a normal reply that marks
        // the end of what the fault produced.
        once.times = 1;
        pedal.setFault (once);
        const auto sent = std::chrono::steady_clock::now();
        host.send (identityRequest);
        host.send (identityRequest); // the fault spoils one exchange only

        // The spoiled exchange's replies plus the normal one: 0 + 1 for no reply, 2 + 1 for a
        // duplicated one.
        ASSERT_TRUE (host.collector.waitFor (c.expected.size() + 1));
        // waitFor is satisfied once the count is reached; the pause gives a surplus reply time to
        // arrive and fail the exact size check.
        std::this_thread::sleep_for (20ms);
        auto received = host.collector.messages();
        ASSERT_EQ (received.size(), c.expected.size() + 1);
        EXPECT_EQ (received.back(), rSeriesIdentity);
        received.pop_back();
        EXPECT_EQ (received, c.expected);
        if (c.fault.kind == PedalFaultKind::lateReply)
        {
            EXPECT_GE (std::chrono::steady_clock::now() - sent, 50ms);
        }
    }
}

TEST_F (SimulatedPedalTest, UnplugsInTheMiddleOfAnExchange)
{
    SimulatedPedal pedal (ports);
    pedal.addExchange (SysExTemplate::PatchInfoRequest, [] (const SysExMessage&)
    {
        return SimulatedPedal::Replies { PedalMessages::sysEx ({ 0x52, 0x00, 0x6E, 0x43, 0x01 }), PedalMessages::status (0) };
    });
    // Naming the request lets the identity request before it pass unharmed, and times = 1 leaves
    // the pedal working when it is plugged in again.
    pedal.setFault ({ .kind = PedalFaultKind::unplugMidExchange, .requestTemplate = SysExTemplate::PatchInfoRequest, .times = 1 });
    pedal.plug();
    Host host (*ports, pedal.getSettings().inputPortName);

    host.send (identityRequest);
    host.send ({ 0xF0, 0x52, 0x00, 0x6E, 0x44, 0xF7 });
    ASSERT_TRUE (pedal.waitForReceivedCount (2, testing_support::ampleWaitMs));
    // Having received the request doesn't mean the pedal has already unplugged, so poll for it. If
    // the deadline passes, the expectation below reports it.
    const auto deadline = std::chrono::steady_clock::now() + testing_support::ampleWait;
    while (pedal.isPlugged() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (1ms);

    EXPECT_FALSE (pedal.isPlugged());
    EXPECT_TRUE (ports->getInputNames().empty());
    // Sent through the port opened before the unplugging; the count must stay at 2.
    host.send (identityRequest);
    std::this_thread::sleep_for (20ms);
    EXPECT_EQ (pedal.getReceivedCount(), 2u) << "an unplugged pedal hears nothing";

    // Plugged in again, it answers on ports opened anew.
    pedal.plug();
    // A new Host also brings an empty collector, so its first message is the reply to this
    // request.
    Host again (*ports, pedal.getSettings().inputPortName);
    again.send (identityRequest);
    ASSERT_TRUE (again.collector.waitFor (1));
    EXPECT_EQ (again.collector.messages()[0], rSeriesIdentity);
}

TEST_F (SimulatedPedalTest, TheLinkRateHoldsTrafficBack)
{
    SimulatedPedal pedal (ports);
    // The speed of a serial MIDI line: 31250 bits per second at ten bits per byte.
    pedal.setLinkRate (3125);
    pedal.plug();
    Host host (*ports, pedal.getSettings().inputPortName);

    // Each direction has a line of its own: the ten 15-byte replies alone take 48 ms at 3125 bytes
    // per second.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i)
        host.send (identityRequest);
    ASSERT_TRUE (host.collector.waitFor (10));
    // Only a lower bound is checked, so a slow machine can't make this fail.
    EXPECT_GE (std::chrono::steady_clock::now() - start, 48ms);
}
