// Speed of the command engine: reply-driven round trips against an in-memory echo, the time from
// queuing a request to its hand-off to the port, and a burst of knob edits.
#include "link/CommandManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;
    using Bytes = std::vector<uint8_t>;

    constexpr uint64_t echoKey = 0x10;
    constexpr uint64_t editKey = 0x12;
    constexpr int waitBoundMs = 5000;

    // The 0xFF bytes in the templates below stand where a request's params go: two for the echo,
    // three for an edit.
    SysExMessage tmpl (const Bytes& bytes) { return SysExMessage (bytes, false, true); }

    // An in-memory pedal: records what it is sent and echoes requests 52 00 6E 10 a b as
    // 52 00 6E 20 a b on an input thread of its own, as the MIDI input would.
    class EchoPedal final : public CommandDelegate
    {
    public:
        explicit EchoPedal (CommandManager& manager_) : manager (manager_)
        {
            // The thread starts in the constructor's body, when the mutex, the queue and the flag
            // that run() uses have been built.
            input = std::thread ([this] { run(); });
            manager.addListener (this);
        }

        ~EchoPedal() override
        {
            // Leaves the manager first, then sets the flag under the lock so that run() sees it
            // when it wakes. The join has to come before the members go, because run() still uses
            // them.
            manager.removeListener (this);
            {
                const std::scoped_lock lock (mutex);
                stopping = true;
            }
            changed.notify_all();
            input.join();
        }

        EchoPedal (const EchoPedal&) = delete;
        EchoPedal& operator= (const EchoPedal&) = delete;

        void sendMidiMessage (juce::MidiMessage& message) override
        {
            // Stamped before the lock is taken, so that waiting for the mutex does not count as
            // latency.
            lastHandOff.store (Clock::now().time_since_epoch().count());
            const auto* raw = message.getRawData();
            {
                const std::scoped_lock lock (mutex);
                last.assign (raw, raw + message.getRawDataSize());
                // The raw bytes include the SysEx start and end bytes, so each index is one higher
                // than in the template. An edit of module 1, parameter 3 to value 7 arrives as F0
                // 52 00 6E 12 01 03 07 F7: nine bytes, with the value at index 7.
                if (last.size() == 9 && last[4] == 0x12 && last[5] == 1 && last[6] == 3)
                    otherValues.push_back (last[7]);
                if (last.size() == 9 && last[4] == 0x12 && last[5] == 1 && last[6] == 2)
                    knobValue = last[7];
                // An echo request is eight bytes with its framing. createSysExMessage adds the
                // start and end bytes itself, so the reply is given as six bytes. It is only
                // queued here; run() delivers it from the input thread.
                if (last.size() == 8 && last[4] == 0x10)
                    inbound.push_back (juce::MidiMessage::createSysExMessage (Bytes { 0x52, 0x00, 0x6E, 0x20, raw[5], raw[6] }.data(), 6));
            }
            // Raised after the time stamp and the recorded values are stored, so a reader that
            // sees the new count also finds the data of that message.
            ++handOffs;
            changed.notify_all();
        }

        int lastKnobValue()
        {
            const std::scoped_lock lock (mutex);
            return knobValue;
        }

        // Hands over the values in order of arrival and leaves the list empty, so the next burst
        // starts from nothing.
        std::vector<uint8_t> takeOtherValues()
        {
            const std::scoped_lock lock (mutex);
            return std::exchange (otherValues, {});
        }

        std::atomic<Clock::rep> lastHandOff { 0 };
        std::atomic<uint64_t> handOffs { 0 };

    private:
        void run()
        {
            std::unique_lock lock (mutex);
            while (! stopping)
            {
                if (inbound.empty())
                {
                    // The wait has no condition of its own: after a notification, a time-out or a
                    // spurious wake-up, the loop checks the flag and the queue again.
                    changed.wait_for (lock, std::chrono::milliseconds (waitBoundMs));
                    continue;
                }
                const auto message = inbound.front();
                inbound.pop_front();
                // The lock is released while the manager handles the reply. sendMidiMessage takes
                // the same mutex, so a send made in response would otherwise block. The message is
                // a copy and outlives its place in the queue.
                lock.unlock();
                manager.handleIncomingMidiMessage (nullptr, message);
                lock.lock();
            }
        }

        CommandManager& manager;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<juce::MidiMessage> inbound;
        Bytes last;
        std::vector<uint8_t> otherValues;
        // Stays at -1, which no edit can carry, until a knob edit arrives.
        int knobValue = -1;
        bool stopping = false;
        std::thread input;
    };

    struct Engine
    {
        Engine()
        {
            manager.addRequestCommand (Command ("Echo", echoKey, tmpl ({ 0x52, 0x00, 0x6E, 0x10, 0xFF, 0xFF }),
                                                tmpl ({ 0x52, 0x00, 0x6E, 0x20, 0xFF, 0xFF }), {}));
            manager.addRequestCommand (Command ("Edit", editKey, tmpl ({ 0x52, 0x00, 0x6E, 0x12, 0xFF, 0xFF, 0xFF }), {}));
        }

        CommandManager manager;
        // Declared after the manager, so it is built later and destroyed first: the pedal can
        // still remove itself from a living manager.
        EchoPedal pedal { manager };
    };

    CommandRequest editRequest (uint8_t module, uint8_t param, uint8_t value)
    {
        CommandRequest request;
        request.code = editKey;
        request.params = { module, param, value };
        // Gives each parameter a number of its own: module 1, parameter 2 becomes 0x102 and
        // parameter 3 becomes 0x103. Edits of the knob can thus be merged without touching those
        // of the other parameter.
        request.target = static_cast<uint64_t> (module) << 8 | param;
        return request;
    }

    // False when the request ends in another state as well as when the 5 seconds run out.
    bool waitResult (const CommandRequest& request)
    {
        return request.result->waitUntil (Clock::now() + std::chrono::milliseconds (waitBoundMs)) == CommandState::Completed;
    }
}

static void BM_ReplyDrivenRoundTrip (benchmark::State& state)
{
    Engine engine;
    uint8_t i = 0;
    for (auto _ : state)
    {
        CommandRequest request;
        request.code = echoKey;
        // The second byte varies with the first, and both stay below 0x80 as SysEx data must: i =
        // 1 gives 0x01 and 0x54.
        request.params = { i, static_cast<uint8_t> (i ^ 0x55) };
        const auto command = engine.manager.executeAndWait (request);
        // getBytes leaves out the start byte, so the echoed first parameter is at index 4, after
        // 52 00 6E 20.
        if (command->replies[0].getBytes()[4] != i)
            state.SkipWithError ("a reply of another request");
        i = static_cast<uint8_t> ((i + 1) & 0x7F);
    }
    state.SetItemsProcessed (static_cast<int64_t> (state.iterations()));
}
// Real time, because the calling thread mostly waits while other threads do the work.
BENCHMARK (BM_ReplyDrivenRoundTrip)->UseRealTime()->Unit (benchmark::kMicrosecond);

static void BM_EnqueueToHandOff (benchmark::State& state)
{
    Engine engine;
    std::vector<double> latenciesUs;
    uint8_t value = 0;
    for (auto _ : state)
    {
        auto request = editRequest (1, 2, value);
        // Each edit has to reach the port by itself, or there would be no hand-off to measure for
        // it.
        request.noCoalesce = true;
        // Read before the request is queued; a quick hand-off could otherwise be counted already
        // and the loop below would wait for another.
        const auto before = engine.pedal.handOffs.load();
        const auto start = Clock::now();
        engine.manager.enqueue (request);
        const auto deadline = start + std::chrono::milliseconds (waitBoundMs);
        // Spins until the count moves. The latency is taken from the pedal's own stamp, so it does
        // not matter how late this loop notices.
        while (engine.pedal.handOffs.load() == before && Clock::now() < deadline)
        {
        }
        const auto handOff = Clock::time_point (Clock::duration (engine.pedal.lastHandOff.load()));
        latenciesUs.push_back (std::chrono::duration<double, std::micro> (handOff - start).count());
        if (! waitResult (request))
            state.SkipWithError ("the edit did not complete");
        value = static_cast<uint8_t> ((value + 1) & 0x7F);
    }

    if (! latenciesUs.empty())
    {
        std::sort (latenciesUs.begin(), latenciesUs.end());
        // With 200 sorted latencies, the median is read at index 100 and the 99th percentile at
        // index 198.
        state.counters["median_us"] = latenciesUs[latenciesUs.size() / 2];
        state.counters["p99_us"] = latenciesUs[std::min (latenciesUs.size() - 1, latenciesUs.size() * 99 / 100)];
    }
}
BENCHMARK (BM_EnqueueToHandOff)->UseRealTime()->Unit (benchmark::kMicrosecond);

static void BM_KnobBurst (benchmark::State& state)
{
    constexpr int edits = 10000;
    Engine engine;
    uint64_t sent = 0;
    for (auto _ : state)
    {
        const auto before = engine.pedal.handOffs.load();
        std::vector<uint8_t> others;
        uint8_t lastValue = 0;
        for (int i = 0; i < edits; ++i)
        {
            // True for i = 50, 150 and so on up to 9950, which puts 100 edits with the values 0 to
            // 99 among the knob's. These must all arrive, in order, while knob edits may be
            // merged.
            if (i % 100 == 50)
            {
                others.push_back (static_cast<uint8_t> (i / 100));
                engine.manager.enqueue (editRequest (1, 3, others.back())); // another parameter in between
            }
            lastValue = static_cast<uint8_t> (i & 0x7F);
            engine.manager.enqueue (editRequest (1, 2, lastValue));
        }

        // A last edit with a target of its own. Waiting for it drains the queue, so the checks
        // below see the final state; the knob should then stand at 9999 & 0x7F, which is 15.
        auto marker = editRequest (9, 9, 9);
        engine.manager.enqueue (marker);
        if (! waitResult (marker))
            state.SkipWithError ("the burst did not drain");

        if (engine.pedal.lastKnobValue() != lastValue)
            state.SkipWithError ("the knob's last value did not reach the port");
        if (engine.pedal.takeOtherValues() != others)
            state.SkipWithError ("an edit of another parameter was lost");
        sent += engine.pedal.handOffs.load() - before;
    }
    // The count includes the marker and the 100 other edits. A burst that passes the checks
    // therefore sends from 102 messages, with all knob edits merged into one, to 10101 with none
    // merged.
    state.counters["messages_per_burst"] = benchmark::Counter (static_cast<double> (sent), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed (static_cast<int64_t> (state.iterations()) * edits);
}
BENCHMARK (BM_KnobBurst)->UseRealTime()->Unit (benchmark::kMillisecond);
