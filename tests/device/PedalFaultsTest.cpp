// Each fault of the simulated pedal ends a command the way the command engine promises: completed
// when the replies still make sense, otherwise Timeout (or Error when the connection goes) within the
// request's time-out; never a crash or a hang.
#include "link/CommandTable.h"
#include "sim/PedalMessages.h"
#include "support/DeviceFixtures.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace
{
    using namespace testing_support;
    using namespace std::chrono_literals;

    // The time-out of a command that is to run out; one that is to complete has ampleWaitMs.
    constexpr uint32_t requestTimeoutMs = 300;
    // Beyond the time-out, how long a command may take to report how it ended.
    constexpr auto reportBound = 2s;
    // A reply this late comes well after requestTimeoutMs, however late the command was started.
    constexpr int afterTheTimeOutMs = 1500;

    struct Outcome
    {
        std::optional<std::string> error; // empty when the command completed
        std::chrono::steady_clock::duration took;
    };

    Outcome run (VornDevice& device, uint64_t key, uint32_t timeoutMs = requestTimeoutMs)
    {
        CommandRequest request;
        request.code = key;
        request.timeoutMs = timeoutMs;
        const auto start = std::chrono::steady_clock::now();
        Outcome outcome;
        try
        {
            device.executeAndWait (request);
        }
        catch (const std::runtime_error& e)
        {
            outcome.error = e.what();
        }
        outcome.took = std::chrono::steady_clock::now() - start;
        return outcome;
    }

    struct PedalFaultsTest : ::testing::Test
    {
        std::shared_ptr<InMemoryMidiBackend> ports = std::make_shared<InMemoryMidiBackend>();
        SimulatedPedal pedal { ports };
        HandshakeDevice device { ports };

        void SetUp() override
        {
            // "FX Product Info", whose reply accepts any device byte.
            pedal.addExchange (SysExTemplate::FxProductInfoRequest, [] (const SysExMessage&)
            {
                return SimulatedPedal::Replies { PedalMessages::sysEx ({ 0x52, 0x00, 0x6E, 0x64, 0x10, 0x01, 0x02, 0x03 }) };
            });
            pedal.plug();
            device.Initialize();
            ASSERT_TRUE (runUntilState (device, DeviceState::Connected)) << device.lastHandshakeError();
        }

        // Waits until every reply that the pedal has sent so far has reached the command engine: the
        // pedal answers in order, and a late reply holds back those behind it, so once the answer to
        // a later request has come, so have they.
        void waitForTheRepliesOnTheWay()
        {
            const auto barrier = run (device, CommandKey::FxProductInfo, ampleWaitMs);
            ASSERT_FALSE (barrier.error.has_value()) << *barrier.error;
        }
    };
}

TEST_F (PedalFaultsTest, EachFaultEndsTheCommandAsTheEnginePromises)
{
    const std::string timedOut = "ERROR executing command : Identity - Timeout";
    struct Case
    {
        const char* name;
        PedalFault fault;
        uint64_t key;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases {
        { "no reply", { .kind = PedalFaultKind::noReply }, CommandKey::Identity, timedOut },
        { "late, within the time-out", { .kind = PedalFaultKind::lateReply, .delayMs = 50 }, CommandKey::Identity, {} },
        { "late, after the time-out", { .kind = PedalFaultKind::lateReply, .delayMs = afterTheTimeOutMs }, CommandKey::Identity, timedOut },
        { "duplicated", { .kind = PedalFaultKind::duplicatedReply }, CommandKey::Identity, {} },
        { "truncated", { .kind = PedalFaultKind::truncatedReply }, CommandKey::Identity, timedOut },
        { "wrong device byte", { .kind = PedalFaultKind::wrongDeviceByte }, CommandKey::Identity, timedOut },
        { "wrong device byte where any is accepted", { .kind = PedalFaultKind::wrongDeviceByte }, CommandKey::FxProductInfo, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto once = c.fault;
        once.times = 1;
        pedal.setFault (once);

        // A command that is to complete may wait as long as a loaded machine needs.
        const uint32_t timeoutMs = c.error.has_value() ? requestTimeoutMs : static_cast<uint32_t> (ampleWaitMs);
        const auto outcome = run (device, c.key, timeoutMs);
        EXPECT_EQ (outcome.error, c.error);
        EXPECT_LT (outcome.took, std::chrono::milliseconds (timeoutMs) + reportBound);

        // A late or doubled reply left over does not spoil the next command. (The protocol carries no
        // request ids: a reply still on its way when the next command starts would be taken for
        // that command's own.)
        waitForTheRepliesOnTheWay();
        const auto next = run (device, CommandKey::Identity, ampleWaitMs);
        EXPECT_FALSE (next.error.has_value()) << *next.error;
    }
    EXPECT_EQ (device.getState(), DeviceState::Connected);
}

TEST_F (PedalFaultsTest, AnUnplugInTheMiddleOfAnExchangeEndsTheCommandAndTheConnection)
{
    pedal.setFault ({ .kind = PedalFaultKind::unplugMidExchange, .requestTemplate = SysExTemplate::IdentityRequest });

    // The command waits on another thread, so that this (the message) thread keeps polling.
    std::optional<Outcome> outcome;
    std::thread waiter ([&] { outcome = run (device, CommandKey::Identity); });
    ASSERT_TRUE (runUntilState (device, DeviceState::Disconnected));
    waiter.join();

    ASSERT_TRUE (outcome.has_value());
    EXPECT_TRUE (outcome->error.has_value());
    EXPECT_LT (outcome->took, std::chrono::milliseconds (requestTimeoutMs) + reportBound);
    EXPECT_FALSE (device.getMidiManager().isOpen());
}
