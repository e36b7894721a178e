#pragma once

#include "ScriptedPedal.h"

#include "link/CommandManager.h"
#include "support/MidiBytes.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A command manager with a small set of test commands and a scripted pedal, with short timings.
//
//   Echo   0x10  52 00 6E 10 a b  -> 52 00 6E 20 a b     (reply-driven; the pedal echoes)
//   Hold   0x11  52 00 6E 11      -> 52 00 6E 21         (reply-driven; the pedal stays silent)
//   Edit   0x12  52 00 6E 12 a b c                        (send-only; the handler may build from the own request)
//   Dump   0x13  52 00 6E 13, 52 00 6E 14 -> 52 00 6E 23 (more requests than replies)
//   Ask    0x14  52 00 6E 15      -> 52 00 6E 00 s       (answered by a status; silent pedal)
//   Status 0x0   listening: 52 00 6E 00 s
class EngineTest : public ::testing::Test
{
protected:
    using Bytes = std::vector<uint8_t>;

    static constexpr uint64_t echo = 0x10, hold = 0x11, edit = 0x12, dump = 0x13, ask = 0x14, status = 0x0;

    static LinkTimings shortTimings()
    {
        LinkTimings timings;
        timings.workerIdleWaitMs = 50;
        timings.sendHandOffWaitMs = 1000;
        timings.resultGraceMs = 500;
        timings.abortLockWaitMs = 50;
        return timings;
    }

    static SysExMessage tmpl (const Bytes& bytes) { return SysExMessage (bytes, false, true); }

    EngineTest()
    {
        manager.addRequestCommand (Command ("Echo", echo, tmpl ({ 0x52, 0x00, 0x6E, 0x10, 0xFF, 0xFF }),
                                            tmpl ({ 0x52, 0x00, 0x6E, 0x20, 0xFF, 0xFF }), {}));
        manager.addRequestCommand (Command ("Hold", hold, tmpl ({ 0x52, 0x00, 0x6E, 0x11 }), tmpl ({ 0x52, 0x00, 0x6E, 0x21 }), {}));
        manager.addRequestCommand (Command ("Edit", edit, tmpl ({ 0x52, 0x00, 0x6E, 0x12, 0xFF, 0xFF, 0xFF }),
                                            [this] (Command& c, bool isReply) { return editHandler (c, isReply); }));
        manager.addRequestCommand (Command ("Dump", dump, { tmpl ({ 0x52, 0x00, 0x6E, 0x13 }), tmpl ({ 0x52, 0x00, 0x6E, 0x14 }) },
                                            { tmpl ({ 0x52, 0x00, 0x6E, 0x23 }) }, {}));
        manager.addRequestCommand (Command ("Ask", ask, tmpl ({ 0x52, 0x00, 0x6E, 0x15 }), tmpl ({ 0x52, 0x00, 0x6E, 0x00, 0xFF }),
                                            [this] (Command&, bool isReply) { askReplies += isReply ? 1 : 0; return true; }));
        manager.addListeningCommand (Command ("Status", status, std::vector<SysExMessage> {}, { tmpl ({ 0x52, 0x00, 0x6E, 0x00, 0xFF }) },
                                              [this] (Command& c, bool) { return statusHandler (c); }));
        pedal.setScript ([] (const juce::MidiMessage& sent) { return answer (sent); });
    }

    // The pedal's answers: Echo is echoed, Dump's first request answered; the rest stays unanswered.
    static std::vector<juce::MidiMessage> answer (const juce::MidiMessage& sent)
    {
        const auto* raw = sent.getRawData();
        if (sent.getRawDataSize() == 8 && raw[4] == 0x10)
            return { testing_support::sysExFromBody ({ 0x52, 0x00, 0x6E, 0x20, raw[5], raw[6] }) };
        if (sent.getRawDataSize() == 6 && raw[4] == 0x13)
            return { testing_support::sysExFromBody ({ 0x52, 0x00, 0x6E, 0x23 }) };
        return {};
    }

    // Edit builds from its own request when a prepare gave it writeAll: the value in writeIndex.
    bool editHandler (Command& command, bool isReply)
    {
        if (isReply || ! command.writeAll)
            return false;
        command.request.params = { static_cast<uint8_t> (command.writeIndex), 0, 0 };
        return true;
    }

    bool statusHandler (Command& command)
    {
        const std::scoped_lock lock (mutex);
        statusCodes.push_back (command.replies[0].getBytes()[4]);
        if (onStatus)
            onStatus();
        return true;
    }

    // A request that is to be answered waits as long as a loaded machine may need.
    static CommandRequest requestFor (uint64_t code, Bytes params = {}, uint32_t timeoutMs = testing_support::ampleWaitMs)
    {
        CommandRequest request;
        request.code = code;
        request.timeoutMs = timeoutMs;
        for (size_t i = 0; i < params.size() && i < request.params.size(); ++i)
            request.params[i] = params[i];
        return request;
    }

    // Keeps the worker busy with a Hold run until release().
    void occupyWorker()
    {
        const auto before = pedal.sentCount();
        manager.enqueue (requestFor (hold));
        ASSERT_TRUE (pedal.waitForSent (before + 1));
    }

    void release() { pedal.push (testing_support::sysExFromBody ({ 0x52, 0x00, 0x6E, 0x21 })); }

    // Waits until the worker has taken every request and the last one has ended.
    void waitUntilIdle()
    {
        auto marker = requestFor (edit, { 0x7F, 0x7F, 0x7F });
        marker.noCoalesce = true;
        marker.prepare = [] (Command& command) { command.writeAll = false; }; // built from its own params
        manager.enqueue (marker);
        EXPECT_EQ (marker.result->waitUntil (std::chrono::steady_clock::now() + testing_support::ampleWait),
                   CommandState::Completed);
        pedal.waitUntilDelivered();
    }

    // The bodies of the messages sent so far, without the idle marker.
    std::vector<Bytes> sentBodies()
    {
        std::vector<Bytes> bodies;
        for (const auto& raw : pedal.sent())
            if (const auto body = pedal_messages::body (raw); body != Bytes { 0x52, 0x00, 0x6E, 0x12, 0x7F, 0x7F, 0x7F })
                bodies.push_back (body);
        return bodies;
    }

    // Declared before the manager: its handlers use them until it is gone.
    std::mutex mutex;
    std::vector<uint8_t> statusCodes; // guarded by mutex
    std::function<void()> onStatus;
    std::atomic<int> askReplies { 0 };

    CommandManager manager { shortTimings() };
    ScriptedPedal pedal { manager };
};
