/*
 * Drives the command engine through a scripted pedal and checks which messages reach the pedal, in
 * what order, and how each request ends. Tests about queueing keep the worker busy with a Hold,
 * queue requests behind it, let it go, and compare the sent bodies; the Hold is itself a sent
 * message, so counts and indexes include it. An outcome is read either from the text of a thrown
 * exception or from the result object that a request shares with the engine. The fixture's
 * statusCodes are read under its mutex, after the pedal reports its messages delivered. Tests that
 * need their own handlers, time-outs or answers build a manager and a pedal of their own.
 */
#include "EngineFixture.h"

#include "link/DebugLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using testing_support::sysExFromBody;
using Clock = std::chrono::steady_clock;

namespace
{
    // The cast drops fractions, so 59.9 ms reads as 59. A lower bound checked with this value is
    // therefore strict: 60 means that 60 full milliseconds have passed.
    long long msSince (Clock::time_point start)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
    }

    // Turns a throw into a value, so that success and failure compare as strings. Something thrown
    // that is not a std::exception passes through, and inside a thread it would end the program.
    std::string errorOf (const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        return "no error";
    }

    // Works on the caller's own copy of the request, because result is a pointer to the state that
    // the engine settles. An empty optional equals no CommandState, so EXPECT_EQ fails on one.
    std::optional<CommandState> resultWithin (const CommandRequest& request, int ms = testing_support::ampleWaitMs)
    {
        return request.result->waitUntil (Clock::now() + std::chrono::milliseconds (ms));
    }
}

TEST_F (EngineTest, RoundTripReturnsTheDataOfItsOwnRun)
{
    const auto command = manager.executeAndWait (requestFor (echo, { 0x01, 0x02 }));
    ASSERT_NE (command, nullptr);
    EXPECT_EQ (command->name, "Echo");
    EXPECT_EQ (command->state.load(), CommandState::Completed);
    // Request and reply differ in their fourth byte, 0x10 against 0x20; the Echo's data follows at
    // indexes 4 and 5, where other tests look for it.
    EXPECT_EQ (command->replies[0].getBytes(), (Bytes { 0x52, 0x00, 0x6E, 0x20, 0x01, 0x02 }));
    EXPECT_EQ (sentBodies(), (std::vector<Bytes> { { 0x52, 0x00, 0x6E, 0x10, 0x01, 0x02 } }));
}

TEST_F (EngineTest, UnknownCommandIsRefusedAndRecorded)
{
    // The error text gives the code in decimal: 0x6403B is 409659.
    const auto text = errorOf ([this] { manager.enqueue (requestFor (0x6403B)); });
    EXPECT_EQ (text, "ERROR enqueuing: unknown command - 409659");
    EXPECT_EQ (manager.getLastError(), text);
    // The awaited form fails at the enqueuing step with the same text, so the caller gets the
    // reason at once and not a time-out.
    EXPECT_EQ (errorOf ([this] { manager.executeAndWait (requestFor (0x6403B)); }), text);
    EXPECT_EQ (manager.queuedRequestCount(), 0u);
}

TEST_F (EngineTest, UnansweredRequestThrowsAfterItsTimeOut)
{
    const auto start = Clock::now();
    const auto text = errorOf ([this] { manager.executeAndWait (requestFor (hold, {}, 60)); });
    EXPECT_EQ (text, "ERROR executing command : Hold - Timeout");
    // The clock starts before the request is made, so the full 60 ms must fit in between. The
    // upper bound is loose to leave room for a slow machine.
    EXPECT_GE (msSince (start), 60);
    EXPECT_LT (msSince (start), 2000);
    EXPECT_EQ (manager.getLastError(), text);
}

TEST_F (EngineTest, MergesOnlyRequestsThatChangeTheSameThing)
{
    struct Case
    {
        const char* what;
        std::vector<CommandRequest> requests;
        std::vector<Bytes> sent;
    };
    // Without a target, requests are compared by their arguments; with one, the target decides,
    // and the newest arguments win.
    const auto editOf = [] (Bytes params, std::optional<uint64_t> target = {}, bool noCoalesce = false)
    {
        auto request = requestFor (edit, std::move (params));
        request.target = target;
        request.noCoalesce = noCoalesce;
        return request;
    };
    // An Edit body has three argument bytes after the header, and arguments left out are sent as
    // 0: { 1 } goes out as 1, 0, 0.
    const auto editBody = [] (uint8_t a, uint8_t b, uint8_t c) { return Bytes { 0x52, 0x00, 0x6E, 0x12, a, b, c }; };

    // Each case gives the requests in queue order and the bodies expected after merging. With
    // target 0x0409 three times and last bytes 1, 2, 3, one message is left, carrying 3. In X Y X
    // the Echo in between keeps both Edits, since merging the last into the first would change the
    // order of effects.
    const Case cases[] = {
        { "three identical", { editOf ({ 1 }), editOf ({ 1 }), editOf ({ 1 }) }, { editBody (1, 0, 0) } },
        { "X Y X", { editOf ({ 1 }), requestFor (echo, { 5 }), editOf ({ 1 }) },
          { editBody (1, 0, 0), { 0x52, 0x00, 0x6E, 0x10, 5, 0 }, editBody (1, 0, 0) } },
        { "no-coalesce first", { editOf ({ 1 }, {}, true), editOf ({ 1 }) }, { editBody (1, 0, 0), editBody (1, 0, 0) } },
        { "same code, other arguments", { editOf ({ 1, 2 }), editOf ({ 1, 3 }) }, { editBody (1, 2, 0), editBody (1, 3, 0) } },
        { "same target, new value", { editOf ({ 4, 9, 1 }, 0x0409), editOf ({ 4, 9, 2 }, 0x0409), editOf ({ 4, 9, 3 }, 0x0409) },
          { editBody (4, 9, 3) } },
        { "other targets", { editOf ({ 4, 9, 1 }, 0x0409), editOf ({ 4, 8, 1 }, 0x0408) }, { editBody (4, 9, 1), editBody (4, 8, 1) } },
        { "target against none", { editOf ({ 1 }, 1), editOf ({ 1 }) }, { editBody (1, 0, 0), editBody (1, 0, 0) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The worker has to be held before anything is queued, or the first request could be sent
        // before the second arrives to merge with it. The Hold is already among the sent bodies
        // when they are counted, so the slice taken below has this case's messages alone.
        occupyWorker();
        const auto sentBefore = sentBodies().size();
        for (const auto& request : c.requests)
            manager.enqueue (request);
        release();
        // Requests that were merged away are waited for too: they must end as Completed along with
        // the one that was sent in their place.
        for (const auto& request : c.requests)
            EXPECT_EQ (resultWithin (request), CommandState::Completed);
        waitUntilIdle();

        const auto all = sentBodies();
        const std::vector<Bytes> sent (all.begin() + static_cast<long> (sentBefore), all.end());
        EXPECT_EQ (sent, c.sent);
    }
}

TEST_F (EngineTest, ReplacedRequestEndsAsItsReplacementDoes)
{
    // Neither Hold gets an answer within its 40 ms, so the surviving request times out. The
    // replaced one must report the same ending, although it was not sent itself.
    occupyWorker();
    auto first = requestFor (hold, {}, 40);
    auto second = requestFor (hold, {}, 40);
    manager.enqueue (first);
    manager.enqueue (second); // same arguments: replaces the first
    release();
    EXPECT_EQ (resultWithin (second), CommandState::Timeout);
    EXPECT_EQ (resultWithin (first), CommandState::Timeout) << "not reported Completed while nothing reached the pedal";
}

TEST_F (EngineTest, AwaitedRequestIsNeverMergedAway)
{
    occupyWorker();
    auto waiting = std::async (std::launch::async, [this] { return manager.executeAndWait (requestFor (echo, { 7, 7 })); });
    const auto deadline = Clock::now() + std::chrono::seconds (5);
    // The awaited Echo must be in the queue before its twin is enqueued, or the test would not
    // show that the twin leaves it in place. The deadline keeps a failure from hanging the test.
    while (manager.queuedRequestCount() == 0 && Clock::now() < deadline)
        std::this_thread::yield();
    manager.enqueue (requestFor (echo, { 7, 7 }));
    release();
    // get() rethrows what executeAndWait threw, so a time-out or refusal also fails the test here.
    EXPECT_NE (waiting.get(), nullptr);
    waitUntilIdle();
    EXPECT_EQ (sentBodies().size(), 3u) << "Hold, the awaited Echo and the queued one";
}

TEST_F (EngineTest, CallersNeverReceiveAnotherRequestsData)
{
    std::vector<std::thread> callers;
    std::atomic<int> wrong { 0 }, failed { 0 };
    // Four callers make 40 awaited Echoes each, and the pair { t, i } marks whose data a reply
    // carries. Misdelivered data is counted in atomics and checked after the join.
    for (uint8_t t = 0; t < 4; ++t)
        callers.emplace_back ([&, t]
        {
            for (uint8_t i = 0; i < 40; ++i)
            {
                try
                {
                    const auto command = manager.executeAndWait (requestFor (echo, { t, i }));
                    const auto& reply = command->replies[0].getBytes();
                    if (reply[4] != t || reply[5] != i)
                        ++wrong;
                }
                catch (const std::exception&)
                {
                    ++failed;
                }
                // Its reply carries { t, i } while the caller already waits for { t, i + 1 }, so a
                // reply handed to the wrong run shows up as reply[5] != i.
                manager.enqueue (requestFor (echo, { t, i })); // a same-looking request, not awaited
            }
        });
    for (auto& caller : callers)
        caller.join();
    waitUntilIdle(); // the requests not awaited are answered while the pedal is still there
    EXPECT_EQ (wrong, 0);
    EXPECT_EQ (failed, 0);
}

TEST_F (EngineTest, MessagesLeaveInTheOrderTheEngineDecides)
{
    // Dump's second request goes out once its reply arrives, and the run ends at that moment; the
    // next command's message must not overtake it.
    for (int round = 0; round < 100; ++round)
    {
        // An Echo stands between any two Dumps, so the Dumps do not merge and all hundred go out.
        // The 200 requests fit in the ring of 255, so none is refused even if the worker lags
        // behind.
        manager.enqueue (requestFor (dump));
        auto next = requestFor (echo, { static_cast<uint8_t> (round), 0 });
        next.noCoalesce = true;
        manager.enqueue (next);
    }
    waitUntilIdle();

    const auto sent = sentBodies();
    ASSERT_EQ (sent.size(), 300u);
    for (size_t round = 0; round < 100; ++round)
    {
        // Each round takes three places: round 2 is at indexes 6, 7 and 8. ASSERT stops at the
        // first misplaced message, since every later index would be off as well.
        ASSERT_EQ (sent[round * 3], (Bytes { 0x52, 0x00, 0x6E, 0x13 })) << "round " << round;
        ASSERT_EQ (sent[round * 3 + 1], (Bytes { 0x52, 0x00, 0x6E, 0x14 })) << "round " << round;
        ASSERT_EQ (sent[round * 3 + 2], (Bytes { 0x52, 0x00, 0x6E, 0x10, static_cast<uint8_t> (round), 0 }))
            << "round " << round;
    }
}

TEST_F (EngineTest, FullRingRefusesWithAClearError)
{
    occupyWorker();
    std::vector<CommandRequest> queued;
    for (int i = 0; i < 255; ++i)
    {
        // Splitting i over two 7-bit values makes all 255 requests different, so none merge, and
        // keeps them valid as MIDI data: 200 becomes 0x48 and 1.
        queued.push_back (requestFor (edit, { static_cast<uint8_t> (i & 0x7F), static_cast<uint8_t> (i >> 7) }));
        manager.enqueue (queued.back());
    }
    // The running Hold has left the queue and is not counted; all 255 places are taken by the
    // Edits.
    EXPECT_EQ (manager.queuedRequestCount(), 255u);

    // Its arguments match none of the queued Edits, so merging cannot stand in for a free place.
    auto refused = requestFor (edit, { 0x55, 0x55, 0x55 });
    const auto text = errorOf ([&] { manager.enqueue (refused); });
    EXPECT_EQ (text, "ERROR enqueuing: request queue full - Edit");
    EXPECT_EQ (manager.getLastError(), text);
    // The throw alone is not enough: the request's result must be settled too, or someone waiting
    // on it would not learn of the refusal.
    EXPECT_EQ (refused.result->get(), CommandState::Error);
    EXPECT_EQ (errorOf ([this] { manager.executeAndWait (requestFor (echo, { 1, 1 })); }),
               "ERROR enqueuing: request queue full - Echo");

    release();
    for (const auto& request : queued)
        EXPECT_EQ (resultWithin (request), CommandState::Completed);
}

TEST_F (EngineTest, ClockIsIgnoredAndUnmatchedMessagesAreOnlyLogged)
{
    std::mutex linesMutex;
    std::vector<std::string> lines;
    // The sink captures locals by reference and can be called from the thread that delivers MIDI,
    // hence the lock and the need to put the previous sink back.
    const auto previous = setDebugLogSink ([&] (const std::string& line)
    {
        const std::scoped_lock lock (linesMutex);
        lines.push_back (line);
    });

    occupyWorker();
    // Four messages go in and three lines come out: the clock leaves none.
    pedal.push (juce::MidiMessage::midiClock());
    pedal.push (juce::MidiMessage::controllerEvent (1, 7, 16));
    pedal.push (sysExFromBody ({ 0x52, 0x00, 0x6E, 0x77 }));
    // Round brackets make 17 bytes of value 0x01; braces would make two bytes. At this length the
    // log gives the byte count in place of a description.
    pedal.push (sysExFromBody (Bytes (17, 0x01)));
    pedal.waitUntilDelivered();
    release();
    waitUntilIdle();
    // Put back after the engine is idle, so no line is missed, and before the assertions, because
    // a failing ASSERT returns and would leave the sink referring to locals that are gone.
    setDebugLogSink (previous);

    const std::scoped_lock lock (linesMutex);
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[0], "Received undefined MIDI message: "
                             + juce::MidiMessage::controllerEvent (1, 7, 16).getDescription().toStdString()
                             + "\n\tisProgramChange: 0, isMeta: 0, isController: 1");
    EXPECT_EQ (lines[1], "Undefined sysEx MIDI message processing cmd <Hold>: "
                             + sysExFromBody ({ 0x52, 0x00, 0x6E, 0x77 }).getDescription().toStdString());
    EXPECT_EQ (lines[2], "Undefined sysEx MIDI message processing cmd <Hold>: 17 bytes");
}

TEST_F (EngineTest, RunningCommandIsOfferedAMessageBeforeTheListeners)
{
    auto asking = requestFor (ask);
    manager.enqueue (asking);
    // The Ask must have gone out before the status arrives. Otherwise the status would find no run
    // to take it and would go to the listeners.
    ASSERT_TRUE (pedal.waitForSent (1));
    pedal.push (pedal_messages::status (0));
    EXPECT_EQ (resultWithin (asking), CommandState::Completed);
    pedal.waitUntilDelivered();
    {
        // The lock covers this block alone, so it is not held while the next status is delivered
        // and recorded.
        const std::scoped_lock lock (mutex);
        EXPECT_TRUE (statusCodes.empty());
    }
    EXPECT_EQ (askReplies, 1);

    pedal.push (pedal_messages::status (3));
    pedal.waitUntilDelivered();
    const std::scoped_lock lock (mutex);
    EXPECT_EQ (statusCodes, (std::vector<uint8_t> { 3 }));
}

TEST_F (EngineTest, LateReplyGoesToTheListeners)
{
    // The run is over after 30 ms, so the status pushed next, of the kind that completes an Ask,
    // has no run left to claim it.
    EXPECT_EQ (errorOf ([this] { manager.executeAndWait (requestFor (ask, {}, 30)); }), "ERROR executing command : Ask - Timeout");
    pedal.push (pedal_messages::status (5));
    pedal.waitUntilDelivered();
    EXPECT_EQ (askReplies, 0);
    const std::scoped_lock lock (mutex);
    EXPECT_EQ (statusCodes, (std::vector<uint8_t> { 5 }));
}

TEST_F (EngineTest, AbortEndsTheRunningCommandAtOnce)
{
    manager.abortCurrent(); // nothing runs: nothing happens
    EXPECT_EQ (manager.findCommand (hold)->state.load(), CommandState::Idle);

    const auto start = Clock::now();
    // The time-out of 5000 ms is well above the 2000 ms checked below, so a quick end can be
    // credited to the abort. The error text tells the two apart as well: Error here, Timeout
    // there.
    auto waiting = std::async (std::launch::async, [this]
                               { return errorOf ([this] { manager.executeAndWait (requestFor (hold, {}, 5000)); }); });
    ASSERT_TRUE (pedal.waitForSent (1));
    manager.abortCurrent();
    EXPECT_EQ (waiting.get(), "ERROR executing command : Hold - Error");
    EXPECT_LT (msSince (start), 2000);
}

TEST_F (EngineTest, AbortDoesNotWaitForAHandlerThatIsHeldUp)
{
    auto holding = requestFor (hold, {}, 5000);
    manager.enqueue (holding);
    ASSERT_TRUE (pedal.waitForSent (1));

    std::promise<void> entered, released;
    auto releasedFuture = released.get_future();
    std::atomic<bool> first { true };
    onStatus = [&]
    {
        // Lets the first call through alone. A second one would set the same promise again, which
        // throws.
        if (! first.exchange (false))
            return;
        entered.set_value();
        // The bound lets the handler return even if an assertion ends the test before the gate is
        // opened.
        releasedFuture.wait_for (std::chrono::seconds (5)); // as a listener waiting for the message thread
    };
    pedal.push (pedal_messages::status (1));
    // The abort must come while the handler is inside its wait, which is the situation under test.
    ASSERT_EQ (entered.get_future().wait_for (std::chrono::seconds (5)), std::future_status::ready);

    const auto start = Clock::now();
    manager.abortCurrent();
    // The handler could hold on for 5000 ms, so returning within 1000 shows that the abort did not
    // wait for it.
    EXPECT_LT (msSince (start), 1000);
    released.set_value();
    EXPECT_TRUE (pedal.waitUntilDelivered()); // the handler has returned before its gate goes away
    EXPECT_EQ (resultWithin (holding), CommandState::Error) << "recorded once the engine is free, before its time-out";
}

TEST_F (EngineTest, AfterShutdownNothingWaitsForThePedal)
{
    // A run waiting for a reply that will not come, and a request queued behind it.
    auto running = requestFor (hold);
    manager.enqueue (running);
    ASSERT_TRUE (pedal.waitForSent (1));
    // Requests on both sides of the queue are covered: this one has not started when shutdown
    // comes, and it has to end with Error all the same.
    auto queued = requestFor (echo, { 1, 2 });
    manager.enqueue (queued);

    manager.shutdown();
    EXPECT_EQ (resultWithin (running), CommandState::Error);
    EXPECT_EQ (resultWithin (queued), CommandState::Error);
    EXPECT_EQ (manager.queuedRequestCount(), 0u);

    // Later requests end at once, unsent, where they would have waited out their time-outs.
    EXPECT_EQ (errorOf ([this] { manager.executeAndWait (requestFor (hold)); }), "ERROR executing command : Hold - Error");
    // Enqueuing after shutdown does not throw; the failure is reported through the request's
    // result.
    auto late = requestFor (echo, { 3, 4 });
    manager.enqueue (late);
    EXPECT_EQ (resultWithin (late), CommandState::Error);
    EXPECT_EQ (pedal.sentCount(), 1u) << "only the first run went out";
}

TEST_F (EngineTest, RequestWithdrawnByItsCallerNeverRuns)
{
    occupyWorker();
    // The 30 ms run out while the Echo is still queued behind the Hold. Its caller has been told
    // of the time-out, so sending it afterwards would be wrong.
    EXPECT_EQ (errorOf ([this] { manager.executeAndWait (requestFor (echo, { 9, 9 }, 30)); }),
               "ERROR executing command : Echo - Timeout");
    release();
    waitUntilIdle();
    EXPECT_EQ (sentBodies().size(), 1u) << "only Hold went out";
}

TEST_F (EngineTest, RequestPayloadsAreReleasedWhateverBecomesOfThem)
{
    auto block = std::make_shared<const juce::MemoryBlock> (1024, true);
    // A weak pointer observes the block without keeping it alive, so it expires once the last
    // owner lets go.
    const std::weak_ptr<const juce::MemoryBlock> watch = block;
    {
        occupyWorker();
        auto merged = requestFor (edit, { 1 });
        merged.dataBlock = block;
        manager.enqueue (merged);
        manager.enqueue (merged); // replaces the first
        auto timedOut = requestFor (hold, {}, 20);
        timedOut.dataBlock = block;
        manager.enqueue (timedOut);
        // Must come before release: the 10 ms have to run out while the worker is still held, or
        // the Echo would be sent and answered.
        EXPECT_THROW (manager.executeAndWait (requestFor (echo, { 1 }, 10)), std::runtime_error); // withdrawn
        release();
        waitUntilIdle();
    }
    // The requests' copies ended with the block above, so this drops the test's last reference.
    // Should the memory still be alive, something in the engine holds on to it.
    block.reset();
    EXPECT_TRUE (watch.expired());
}

TEST_F (EngineTest, EachRunIsPreparedWithItsOwnSettings)
{
    occupyWorker();
    std::vector<CommandRequest> requests;
    for (uint32_t value : { 11u, 22u, 33u })
    {
        // The three requests have equal arguments; their different targets keep them from merging
        // into one.
        auto request = requestFor (edit);
        request.target = value;
        // value is captured by copy, because the engine calls this after the loop has moved on.
        request.prepare = [value] (Command& command)
        {
            command.writeAll = true;
            command.writeIndex = value;
        };
        requests.push_back (request);
        manager.enqueue (request);
    }
    release();
    waitUntilIdle();
    const auto sent = sentBodies();
    ASSERT_EQ (sent.size(), 4u);
    // Index 0 is the Hold. Byte 4 is the first one after the header, where each run's writeIndex
    // ends up.
    EXPECT_EQ (sent[1][4], 11);
    EXPECT_EQ (sent[2][4], 22);
    EXPECT_EQ (sent[3][4], 33);
}

TEST_F (EngineTest, KnobBurstSendsTheLastValueAndEveryOtherEdit)
{
    constexpr uint64_t knob = 0x0102;
    std::vector<uint8_t> others;
    uint8_t lastKnobValue = 0;
    for (int i = 0; i < 3000; ++i)
    {
        // True for i = 50, 150 and so on up to 2950, which gives 30 other edits with the values 0
        // to 29. They share a target, yet all must arrive, because knob turns lie between them.
        if (i % 100 == 50)
        {
            auto other = requestFor (edit, { 1, 3, static_cast<uint8_t> (i / 100) });
            other.target = 0x0103;
            manager.enqueue (other);
            others.push_back (static_cast<uint8_t> (i / 100));
        }
        // Wraps at 128 to stay a valid MIDI data byte; the last turn, i = 2999, has the value 55.
        lastKnobValue = static_cast<uint8_t> (i & 0x7F);
        auto turn = requestFor (edit, { 1, 2, lastKnobValue });
        turn.target = knob;
        // A full ring would throw here and fail the test, so 3000 turns have to get by with 255
        // places.
        manager.enqueue (turn);
    }
    waitUntilIdle();

    const auto sent = sentBodies();
    ASSERT_FALSE (sent.empty());
    std::vector<uint8_t> otherValues;
    Bytes lastKnob;
    for (const auto& body : sent)
    {
        // Byte 5 is the second argument, 3 for the other edits and 2 for the knob. Earlier knob
        // values are not checked, as how many of them merge depends on timing.
        if (body[5] == 3)
            otherValues.push_back (body[6]);
        else
            lastKnob = body;
    }
    EXPECT_EQ (otherValues, others);
    EXPECT_EQ (lastKnob, (Bytes { 0x52, 0x00, 0x6E, 0x12, 1, 2, lastKnobValue }));
    // The pedal's own record ends with the Edit of three 0x7F bytes that waiting for idle adds.
    // sentBodies leaves it out; otherwise the loop above would take it for the last knob turn.
    EXPECT_EQ (pedal_messages::body (pedal.sent().back()), (Bytes { 0x52, 0x00, 0x6E, 0x12, 0x7F, 0x7F, 0x7F }));
}

TEST_F (EngineTest, CommandsAreRegisteredBeforeTheFirstRequest)
{
    manager.enqueue (requestFor (edit));
    // The first request closes the set of commands. A late one is refused by a throw and leaves no
    // trace that findCommand could return.
    EXPECT_THROW (manager.addRequestCommand (Command ("Late", 0x99, tmpl ({ 0x52, 0x00, 0x6E, 0x7E }), {})), std::logic_error);
    EXPECT_EQ (manager.findCommand (0x99), nullptr);
}

TEST_F (EngineTest, WaitingOnTheInputThreadFailsAtOnce)
{
    std::promise<std::string> text;
    std::atomic<bool> asked { false };
    onStatus = [&]
    {
        // The handler runs on the thread that would have to deliver the reply, so waiting here
        // could end in nothing but a time-out. The flag keeps a second status from setting the
        // promise twice.
        if (! asked.exchange (true))
            text.set_value (errorOf ([this] { manager.executeAndWait (requestFor (echo, { 1, 2 })); }));
    };
    const auto start = Clock::now();
    pedal.push (pedal_messages::status (0));
    auto future = text.get_future();
    ASSERT_EQ (future.wait_for (std::chrono::seconds (5)), std::future_status::ready);
    EXPECT_EQ (future.get(), "ERROR executing command : Echo - waited for on the command engine's own thread");
    EXPECT_LT (msSince (start), 1000);
}

TEST_F (EngineTest, AWaitedRequestLeavesFromItsCallersThreadWhenTheEngineIsIdle)
{
    // Idle: the caller hands its own request over.
    manager.executeAndWait (requestFor (echo, { 1, 1 }));

    // Busy: the worker sends it after the run before it.
    occupyWorker();
    auto waiting = std::async (std::launch::async, [this]
                               { return errorOf ([this] { manager.executeAndWait (requestFor (echo, { 2, 2 })); }); });
    const auto deadline = Clock::now() + testing_support::ampleWait;
    // Releasing before the Echo is queued could let it find an idle engine and leave from its
    // caller's thread, which would break the comparison of senders below.
    while (manager.queuedRequestCount() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    release();
    EXPECT_EQ (waiting.get(), "no error");

    const auto senders = pedal.senders();
    ASSERT_EQ (senders.size(), 3u);
    // The three senders are this thread for the first Echo, then the worker for the Hold and for
    // the second Echo.
    EXPECT_EQ (senders[0], std::this_thread::get_id());
    EXPECT_EQ (senders[2], senders[1]) << "the worker, which sent the Hold";
    EXPECT_NE (senders[1], std::this_thread::get_id());
}

namespace
{
    struct Hearing
    {
        virtual ~Hearing() = default;
        virtual void heard() = 0;
    };

    // A listener that waits, when asked to, until it is let go, as one that waits for the message
    // thread would.
    struct HoldingListener : Hearing
    {
        void heard() override
        {
            // Stored before entered is set: the test reads thread after waiting on that promise,
            // which makes this plain member visible to it. Promises can be set once, so a listener
            // serves for a single call.
            thread = std::this_thread::get_id();
            entered.set_value();
            // Becomes true if the test let the listener go, and stays false if the wait ran out.
            finished = released.get_future().wait_for (testing_support::ampleWait) == std::future_status::ready;
        }

        std::thread::id thread;
        std::promise<void> entered, released;
        std::atomic<bool> finished { false };
    };

    // An engine whose Ask reply tells the listeners, with a listening Status command that records
    // the thread it runs on.
    struct NotifyingEngine
    {
        static constexpr uint64_t askKey = 1;

        NotifyingEngine()
        {
            const SysExMessage ask ({ 0x52, 0x00, 0x6E, 0x48 }, false, true);
            const SysExMessage answer ({ 0x52, 0x00, 0x6E, 0x47 }, false, true);
            manager.addRequestCommand (Command ("Ask", askKey, ask, answer, [this] (Command&, bool isReply)
            {
                // The handler is told whether it is called for a reply; the listeners hear of
                // replies alone.
                if (isReply)
                    listeners.call ([] (Hearing*& listener) { listener->heard(); });
                return true;
            }));
            manager.addListeningCommand (Command ("Status", 0, std::vector<SysExMessage> {},
                                                  { SysExMessage ({ 0x52, 0x00, 0x6E, 0x00, 0xFF }, false, true) },
                                                  [this] (Command&, bool)
                                                  {
                                                      // The promise takes one value, so an engine can be
                                                      // sent one status; another would make set_value
                                                      // throw.
                                                      inputThread.set_value (std::this_thread::get_id());
                                                      return true;
                                                  }));
            pedal.setScript ([] (const juce::MidiMessage& sent)
            {
                // The raw data includes the SysEx start and end bytes: a body of four makes six,
                // and raw index 4 is the body's last byte.
                if (sent.getRawDataSize() == 6 && sent.getRawData()[4] == 0x48)
                    return std::vector<juce::MidiMessage> { sysExFromBody ({ 0x52, 0x00, 0x6E, 0x47 }) };
                return std::vector<juce::MidiMessage> {};
            });
        }

        // Declared before the manager, whose handlers use them.
        ThreadSafeBroadcaster<Hearing*> listeners;
        std::promise<std::thread::id> inputThread;
        CommandManager manager;
        // Declared after the manager it refers to, so it is destroyed first.
        ScriptedPedal pedal { manager };
    };
}

TEST (CommandManager, ReplyHandlersTellTheirListenersOffTheInputThreadBeforeTheWaitEnds)
{
    NotifyingEngine engine;
    HoldingListener listener;
    engine.listeners.addListener (&listener);

    auto waiting = std::async (std::launch::async, [&engine, &listener]
    {
        CommandRequest request;
        request.code = NotifyingEngine::askKey;
        request.timeoutMs = testing_support::ampleWaitMs;
        engine.manager.executeAndWait (request);
        return listener.finished.load();
    });
    // From here on the listener is known to be inside its wait, and its thread id may be read.
    ASSERT_EQ (listener.entered.get_future().wait_for (testing_support::ampleWait), std::future_status::ready);

    // The listener holds on, the input thread goes on; the wait ends only once the listener has returned.
    engine.pedal.push (pedal_messages::status (0));
    auto inputThread = engine.inputThread.get_future();
    ASSERT_EQ (inputThread.wait_for (testing_support::ampleWait), std::future_status::ready);
    EXPECT_NE (inputThread.get(), listener.thread);
    // A wait of zero asks for the state without blocking: timeout means that executeAndWait has
    // not returned.
    EXPECT_EQ (waiting.wait_for (std::chrono::milliseconds (0)), std::future_status::timeout);

    listener.released.set_value();
    // The value was read right after executeAndWait returned, so true shows that the listener had
    // finished by then.
    EXPECT_TRUE (waiting.get());
    // The listener is destroyed before the engine, so it is taken off the list while both exist.
    engine.listeners.removeListener (&listener);
}

TEST (CommandManager, RunsWithoutADelegateButSendsNothing)
{
    LinkTimings timings;
    timings.workerIdleWaitMs = 50;
    CommandManager manager (timings);
    manager.addRequestCommand (Command ("Send", 1, SysExMessage ({ 0x52, 0x00, 0x6E, 0x59 }, false, true), {}));
    manager.addRequestCommand (Command ("Ask", 2, SysExMessage ({ 0x52, 0x00, 0x6E, 0x48 }, false, true),
                                        SysExMessage ({ 0x52, 0x00, 0x6E, 0x47 }, false, true), {}));
    CommandRequest send;
    send.code = 1;
    // A command without a reply completes even though nobody takes its message, while the Ask
    // below waits for a reply and runs into its 30 ms.
    EXPECT_NE (manager.executeAndWait (send), nullptr);
    CommandRequest askRequest;
    askRequest.code = 2;
    askRequest.timeoutMs = 30;
    EXPECT_THROW (manager.executeAndWait (askRequest), std::runtime_error);
}

TEST (CommandManager, IdleManagerIsDestroyedPromptly)
{
    const auto start = Clock::now();
    {
        CommandManager manager;
        // Gives the worker time to settle into its idle wait, from which the destructor then has
        // to get it out quickly.
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    EXPECT_LT (msSince (start), 1000);
}

namespace
{
    // A chain of four exchanges whose pedal answers each request after answerDelayMs, answering
    // the first `answered` of them. The four answers take longer than chainTimeoutMs, each one well
    // within it (with room for a loaded machine).
    struct SlowChain
    {
        static constexpr uint64_t key = 1;
        static constexpr int answerDelayMs = 250;
        // Four answers need at least 4 * 250 = 1000 ms, more than this limit, while a single one
        // takes a third of it.
        static constexpr uint32_t chainTimeoutMs = 750;

        SlowChain()
        {
            const SysExMessage ask ({ 0x52, 0x00, 0x6E, 0x16 }, false, true);
            const SysExMessage answer ({ 0x52, 0x00, 0x6E, 0x26 }, false, true);
            // The requests and answers pair up by position and are all alike, so the same message
            // answers whichever exchange is due.
            manager.addRequestCommand (Command ("Chain", key, { ask, ask, ask, ask }, { answer, answer, answer, answer }, {}));
        }

        // Runs the chain and answers it; the run's outcome, or the error text.
        std::string run (bool perExchange, int answered, uint32_t timeoutMs)
        {
            std::atomic<bool> ended { false };
            std::thread answering ([this, answered, &ended]
            {
                for (int i = 0; i < answered; ++i)
                {
                    // The next request, unless the run has ended (it then sends no more).
                    while (! pedal.waitForSent (size_t (i) + 1, 10))
                        if (ended)
                            return;
                    std::this_thread::sleep_for (std::chrono::milliseconds (answerDelayMs));
                    pedal.push (sysExFromBody ({ 0x52, 0x00, 0x6E, 0x26 }));
                }
            });
            CommandRequest request;
            request.code = key;
            request.timeoutMs = timeoutMs;
            request.timeoutPerExchange = perExchange;
            // Catching the exception here ensures that the join below is reached; destroying a
            // thread that is still joinable ends the program.
            const auto text = errorOf ([&] { manager.executeAndWait (request); });
            // Set before the join: after a time-out the answering thread may be waiting for a
            // request that will not be sent, and this flag is what ends its loop.
            ended = true;
            answering.join();
            return text;
        }

        // Static, because it supplies the manager's settings while the object is still being
        // built.
        static LinkTimings timings()
        {
            LinkTimings t;
            t.workerIdleWaitMs = 50;
            t.sendHandOffWaitMs = 200;
            t.resultGraceMs = 200;
            return t;
        }

        CommandManager manager { timings() };
        ScriptedPedal pedal { manager };
    };
}

TEST (CommandManager, ATimeOutPerExchangeLetsARunLongerThanItFinish)
{
    SlowChain chain;
    const auto start = Clock::now();
    EXPECT_EQ (chain.run (true, 4, SlowChain::chainTimeoutMs), "no error");
    EXPECT_GE (msSince (start), 4 * SlowChain::answerDelayMs);
}

// The limit of 750 ms now covers all exchanges together and runs out before the fourth answer,
// which comes after 1000 ms at the earliest.
TEST (CommandManager, AWholeRunTimeOutEndsALongRun)
{
    SlowChain chain;
    EXPECT_EQ (chain.run (false, 4, SlowChain::chainTimeoutMs), "ERROR executing command : Chain - Timeout");
}

// The pedal falls silent after two answers, at about 500 ms, and the third exchange then uses up
// its own 750 ms. The run must last at least 1250 ms; a limit on the whole run would have ended it
// at 750.
TEST (CommandManager, ATimeOutPerExchangeStillEndsAStalledRun)
{
    SlowChain chain;
    const auto start = Clock::now();
    EXPECT_EQ (chain.run (true, 2, SlowChain::chainTimeoutMs), "ERROR executing command : Chain - Timeout");
    // Two answers, then one time-out (and the caller's grace at most).
    EXPECT_GE (msSince (start), 2 * SlowChain::answerDelayMs + SlowChain::chainTimeoutMs);
    EXPECT_LT (msSince (start), 2 * SlowChain::answerDelayMs + SlowChain::chainTimeoutMs + 2000);
}
