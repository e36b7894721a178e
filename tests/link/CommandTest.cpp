/*
 * Runs single commands by hand, with no worker thread and no MIDI port, so the tests themselves
 * play the sender and the pedal. A run begins with start, which returns the first message;
 * nextMessage then builds the later ones, processReply matches what comes back, and
 * waitForCompletion collects the result. The counters sent and nextReply hold the position in the
 * two template lists, and some tests set them directly to reach a late stage of a run. HandlerLog
 * serves as the command's handler and shows when it was called and in which state.
 */
#include "link/Command.h"
#include "link/DebugLog.h"
#include "support/MidiBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using testing_support::rawBytes;
using testing_support::sysExFromBody;
using Bytes = std::vector<uint8_t>;

namespace
{
    // In these templates 0xFF marks a place for a value: a request has it filled when it is built,
    // and a reply accepts a byte there and keeps it. With tail set, data may run on past the end
    // of the template.
    SysExMessage tmpl (const Bytes& bytes, bool tail = false) { return SysExMessage (bytes, tail, true); }

    const Bytes request1 { 0x52, 0x00, 0x6E, 0x10, 0xFF };
    const Bytes request2 { 0x52, 0x00, 0x6E, 0x11, 0xFF };
    const Bytes reply1 { 0x52, 0x00, 0x6E, 0x20, 0xFF };
    // No placeholder here or in reply3, so such a reply must have exactly these four body bytes.
    const Bytes reply2 { 0x52, 0x00, 0x6E, 0x21 };
    const Bytes reply3 { 0x52, 0x00, 0x6E, 0x22 };

    // The body is taken by value because the frame bytes are added to it in place. Expected
    // messages need them since rawBytes returns the whole message, F0 and F7 included.
    Bytes framed (Bytes body)
    {
        body.insert (body.begin(), 0xF0);
        body.push_back (0xF7);
        return body;
    }

    // Takes a body without its frame. Where reply1 is expected the tests spell out a value for its
    // last byte, because the 0xFF of the template is no valid SysEx data byte.
    juce::MidiMessage incoming (const Bytes& body) { return sysExFromBody (body); }

    // Records every handler call with its flag and the command's state at that moment.
    struct HandlerLog
    {
        std::vector<std::pair<bool, CommandState>> calls;
        // Returned by the handler when it is asked to prepare: false makes start build from the
        // queued request, true from the command's own.
        bool answer = false;

        CommandHandler handler()
        {
            // The lambda holds a pointer to this log, so the log must stay in place and outlive
            // the command. The tests declare it first for that reason.
            return [this] (Command& command, bool isReply)
            {
                calls.emplace_back (isReply, command.state.load());
                return answer;
            };
        }

        // Counts the calls with isReply false, the ones made before a request is built.
        size_t preparing() const
        {
            size_t n = 0;
            for (const auto& call : calls)
                n += call.first ? 0 : 1;
            return n;
        }
    };
}

TEST (CommandState, TextsOfTheStates)
{
    // The last two values lie outside the enumeration and must give an empty text instead of
    // failing.
    const std::pair<CommandState, const char*> cases[] = {
        { CommandState::Idle, "Idle" },         { CommandState::Processing, "Processing" },
        { CommandState::Completed, "Completed" }, { CommandState::Timeout, "Timeout" },
        { CommandState::Error, "Error" },       { static_cast<CommandState> (5), "" },
        { static_cast<CommandState> (-1), "" },
    };
    for (const auto& [state, text] : cases)
        EXPECT_EQ (commandStateText (state), text);
}

// The reply list decides: without replies a command completes on sending, with replies it is
// driven by them, even when it has no request to send, as with the listener "C".
TEST (Command, ConstructorsChooseTheWayOfRunning)
{
    const Command sendOnly ("A", 1, tmpl (request1), {});
    EXPECT_TRUE (sendOnly.completesOnSend);
    EXPECT_FALSE (sendOnly.replyDriven);

    const Command single ("B", 2, tmpl (request1), tmpl (reply1), {});
    EXPECT_FALSE (single.completesOnSend);
    EXPECT_TRUE (single.replyDriven);

    const Command listening ("C", 3, std::vector<SysExMessage> {}, { tmpl (reply1) }, {});
    EXPECT_TRUE (listening.replyDriven);
    const Command noReplies ("D", 4, { tmpl (request1), tmpl (request2) }, {}, {});
    EXPECT_TRUE (noReplies.completesOnSend);

    for (const auto* command : { &sendOnly, &single, &listening, &noReplies })
    {
        EXPECT_EQ (command->repeatFrom, -1);
        EXPECT_EQ (command->state.load(), CommandState::Idle);
        EXPECT_EQ (command->sent, 0u);
        EXPECT_EQ (command->nextReply, 0u);
    }
}

TEST (Command, SendOnlyCompletesWhenItsLastRequestIsBuilt)
{
    HandlerLog log;
    Command command ("Send", 1, { tmpl (request1), tmpl (request2) }, {}, log.handler());
    CommandRequest request;
    request.params[0] = 7;

    // The handler answers false, so the first message takes its 7 from the queued request. The
    // next one shows 0 because the command's own params were never set.
    EXPECT_EQ (rawBytes (command.start (request)), framed ({ 0x52, 0x00, 0x6E, 0x10, 0x07 }));
    bool isLast = false;
    EXPECT_EQ (rawBytes (command.nextMessage (isLast)), framed ({ 0x52, 0x00, 0x6E, 0x11, 0x00 }))
        << "messages after the first come from the command's own request";
    EXPECT_TRUE (isLast);
    // Building the last request does not finish the run, so the state is unchanged until the
    // sender asks once more.
    EXPECT_EQ (command.state.load(), CommandState::Processing);

    // This extra call completes the run. An empty JUCE message still holds the two bytes F0 F7,
    // hence the comparison with 2 and not with 0.
    EXPECT_TRUE (command.nextMessage (isLast).getRawDataSize() <= 2);
    EXPECT_EQ (command.waitForCompletion (0), CommandState::Completed);
    EXPECT_EQ (log.preparing(), 2u) << "asked before each request";
    // Two preparing calls plus one from the completion. The check must stop the test on failure,
    // because back() on an empty list is undefined.
    ASSERT_EQ (log.calls.size(), 3u);
    EXPECT_EQ (log.calls.back(), std::make_pair (true, CommandState::Completed));
}

TEST (Command, BurstSendsEverythingThenCompletesWithItsLastReply)
{
    HandlerLog log;
    Command command ("Burst", 1, { tmpl (request1), tmpl (request2) }, { tmpl (reply2), tmpl (reply3) }, log.handler());
    // With replies but without reply-driven sending, the handler is asked before both requests,
    // and the requests do not wait for the replies in between.
    command.replyDriven = false;

    command.start ({});
    bool isLast = false;
    command.nextMessage (isLast);
    EXPECT_TRUE (isLast);
    EXPECT_EQ (log.preparing(), 2u);
    EXPECT_TRUE (command.hasMoreToSend()) << "replies remain";

    // Starts as true so that the false expected after the first reply must have been written by
    // processReply.
    bool done = true;
    EXPECT_TRUE (command.processReply (incoming (reply2), done));
    EXPECT_FALSE (done);
    EXPECT_TRUE (command.processReply (incoming (reply3), done));
    EXPECT_TRUE (done);
    EXPECT_FALSE (command.hasMoreToSend());
    EXPECT_EQ (command.waitForCompletion (0), CommandState::Completed);
}

TEST (Command, ReplyDrivenWithMoreRepliesThanRequests)
{
    HandlerLog log;
    Command command ("Driven", 1, { tmpl (request1), tmpl (request2) }, { tmpl (reply1), tmpl (reply2), tmpl (reply3) },
                     log.handler());
    command.start ({});
    EXPECT_TRUE (log.calls.empty()) << "a reply-driven command is never asked to prepare";

    bool done = false;
    // The value 0x09 fits the placeholder at index 4 of reply1 and replaces it in the stored
    // template, which is where a handler can read it.
    ASSERT_TRUE (command.processReply (incoming ({ 0x52, 0x00, 0x6E, 0x20, 0x09 }), done));
    EXPECT_EQ (command.replies[0].getBytes()[4], 0x09) << "the template keeps the captured byte";
    bool isLast = false;
    EXPECT_EQ (rawBytes (command.nextMessage (isLast)), framed ({ 0x52, 0x00, 0x6E, 0x11, 0x00 }));
    EXPECT_TRUE (isLast);

    ASSERT_TRUE (command.processReply (incoming (reply2), done));
    EXPECT_FALSE (done);
    // Unlike in a send-only command, running out of requests must not end this run, since reply3
    // is still awaited.
    EXPECT_TRUE (command.nextMessage (isLast).getRawDataSize() <= 2) << "nothing left to send";

    ASSERT_TRUE (command.processReply (incoming (reply3), done));
    EXPECT_TRUE (done);
    EXPECT_EQ (command.waitForCompletion (0), CommandState::Completed);
    // Three replies give three calls in all, so the reply that ends the run is not reported twice
    // on this path.
    EXPECT_EQ (log.calls.size(), 3u);
}

TEST (Command, ReplyDrivenWithMoreRequestsThanRepliesLeavesTheCompletionToTheSender)
{
    Command command ("Dump", 1, { tmpl (request1), tmpl (request2) }, { tmpl (reply2) }, {});
    command.start ({});
    bool done = true;
    // The single reply template is used up while one of the two requests is still unsent.
    // Reporting done here would cut off request2, so the run stays in Processing.
    ASSERT_TRUE (command.processReply (incoming (reply2), done));
    EXPECT_FALSE (done);
    EXPECT_TRUE (command.hasMoreToSend());
    EXPECT_EQ (command.state.load(), CommandState::Processing);
}

TEST (Command, UnmatchedMessageLeavesThePositionAlone)
{
    Command command ("Driven", 1, { tmpl (request1) }, { tmpl (reply2), tmpl (reply3) }, {});
    command.start ({});
    bool done = false;
    // The position is at reply2 and repeatFrom has its default of -1, so a match with the later
    // reply3 does not count.
    EXPECT_FALSE (command.processReply (incoming (reply3), done));
    EXPECT_EQ (command.nextReply, 0u);
    EXPECT_FALSE (command.processReply (incoming ({ 0x52, 0x00, 0x6E, 0x21, 0x00 }), done)) << "longer than the template";
    EXPECT_EQ (command.nextReply, 0u);
}

TEST (Command, RepeatFromTakesAnOutOfOrderReply)
{
    // A status that arrives where the data reply is expected is taken as the second reply.
    HandlerLog log;
    Command command ("Find", 1, { tmpl (request1), tmpl (request2), tmpl (request1) },
                     { tmpl (reply1), tmpl (reply2), tmpl (reply2) }, log.handler());
    // When the expected template does not match, the one at index 1 is tried. It takes reply2, and
    // nextReply moves from 0 to 1 + 1 = 2, skipping reply1.
    command.repeatFrom = 1;
    command.start ({});

    bool done = false;
    ASSERT_TRUE (command.processReply (incoming (reply2), done));
    EXPECT_EQ (command.nextReply, 2u);
    EXPECT_FALSE (done);

    // At the end, with every request sent, a repeated reply completes the run after the handler saw it.
    command.sent = 3;
    // Rewinding to 0 makes the same jump happen again, this time with all three requests counted
    // as sent. Index 2 is still open afterwards, so the run goes on.
    command.nextReply = 0;
    log.calls.clear();
    ASSERT_TRUE (command.processReply (incoming (reply2), done));
    EXPECT_EQ (command.nextReply, 2u);
    EXPECT_FALSE (done) << "a reply template remains";

    // Now the jump lands on the last template, index 2, which leaves neither a request nor a reply
    // and therefore ends the run.
    command.repeatFrom = 2;
    command.nextReply = 0;
    log.calls.clear();
    ASSERT_TRUE (command.processReply (incoming (reply2), done));
    EXPECT_TRUE (done);
    ASSERT_EQ (log.calls.size(), 2u) << "once while processing, once by complete";
    EXPECT_EQ (log.calls[0], std::make_pair (true, CommandState::Processing));
    EXPECT_EQ (log.calls[1], std::make_pair (true, CommandState::Completed));
}

TEST (Command, SingleReplyListenerMatchesEveryMessageOfItsKind)
{
    HandlerLog log;
    Command listener ("Listen", 1, std::vector<SysExMessage> {}, { tmpl (reply1) }, log.handler());
    bool done = false;
    // The value changes on each pass to show that a byte captured earlier does not narrow the
    // template: after 0 was stored, 1 and 2 must still match.
    for (uint8_t value = 0; value < 3; ++value)
    {
        ASSERT_TRUE (listener.processReply (incoming ({ 0x52, 0x00, 0x6E, 0x20, value }), done));
        EXPECT_EQ (listener.state.load(), CommandState::Completed);
    }
    EXPECT_EQ (log.calls.size(), 3u);
    EXPECT_EQ (listener.waitForCompletion (0), CommandState::Completed) << "never started: nobody was signalled";
}

TEST (Command, ThreeReplyListenerWithoutRearmMatchesOnlyItsLastTemplate)
{
    Command listener ("Selection", 1, std::vector<SysExMessage> {}, { tmpl (reply1), tmpl (reply2), tmpl (reply3) }, {});
    bool done = false;
    ASSERT_TRUE (listener.processReply (incoming ({ 0x52, 0x00, 0x6E, 0x20, 0x00 }), done));
    ASSERT_TRUE (listener.processReply (incoming (reply2), done));
    ASSERT_TRUE (listener.processReply (incoming (reply3), done));
    EXPECT_TRUE (done);

    // A finished listener does not go back to its first template by itself. It stays at the last
    // one, so a new series beginning with the first reply goes unmatched until the position is
    // reset.
    EXPECT_FALSE (listener.processReply (incoming ({ 0x52, 0x00, 0x6E, 0x20, 0x00 }), done));
    EXPECT_FALSE (listener.processReply (incoming (reply2), done));
    EXPECT_TRUE (listener.processReply (incoming (reply3), done));
}

TEST (Command, WaitingTwiceOnOneRunIsAnError)
{
    std::vector<std::string> lines;
    // The sink writes into a local vector, so it has to be replaced again before the test returns.
    const auto previous = setDebugLogSink ([&lines] (const std::string& line) { lines.push_back (line); });

    Command command ("Once", 1, tmpl (request1), {});
    command.start ({});
    bool isLast = false;
    command.nextMessage (isLast);
    EXPECT_EQ (command.waitForCompletion (0), CommandState::Completed);
    // The result of a run can be collected once. A second wait on it reports Error and writes a
    // log line instead of throwing.
    EXPECT_EQ (command.waitForCompletion (0), CommandState::Error);
    // Restored ahead of the ASSERT below, which returns from the test on failure and would
    // otherwise leave the sink pointing at a destroyed vector.
    setDebugLogSink (previous);

    ASSERT_EQ (lines.size(), 1u);
    // rfind with position 0 tests for the prefix alone, as the rest of the line is not fixed here.
    EXPECT_EQ (lines[0].rfind ("Future Error: ", 0), 0u) << lines[0];
}

TEST (Command, ExpiredWaitIsATimeout)
{
    Command command ("Slow", 1, tmpl (request1), tmpl (reply1), {});
    command.start ({});
    // No reply is ever handed in, so the 5 ms run out. The expiry is also stored as the command's
    // state, not just returned.
    EXPECT_EQ (command.waitForCompletion (5), CommandState::Timeout);
    EXPECT_EQ (command.getStateText(), "Timeout");
}

TEST (Command, ThrowingHandlerIsRecordedAndBuildsFromTheQueuedRequest)
{
    Command command ("Throws", 1, tmpl (request1), [] (Command&, bool) -> bool { throw std::runtime_error ("bad reply"); });
    // The two requests carry different values so that the message shows its source: 0x11 means
    // queued, 0x55 own. A throwing handler counts as one that answered false.
    command.request.params[0] = 0x55;
    CommandRequest queued;
    queued.params[0] = 0x11;
    EXPECT_EQ (rawBytes (command.start (queued)), framed ({ 0x52, 0x00, 0x6E, 0x10, 0x11 }));
    EXPECT_EQ (command.getLastError(), "bad reply");

    // An int carries no message text, so a fixed text with the command's name is recorded in its
    // place.
    Command odd ("Odd", 2, tmpl (request1), [] (Command&, bool) -> bool { throw 7; });
    EXPECT_NO_THROW (odd.start ({}));
    EXPECT_EQ (odd.getLastError(), "ERROR in command handler : Odd - unknown exception");
}

TEST (Command, HandlerTrueBuildsTheFirstMessageFromTheOwnRequest)
{
    HandlerLog log;
    log.answer = true;
    Command command ("Own", 1, tmpl (request1), log.handler());
    command.request.params[0] = 0x55;
    // The queued request holds 0 here, so 0x55 can come from the command's own params alone.
    EXPECT_EQ (rawBytes (command.start ({})), framed ({ 0x52, 0x00, 0x6E, 0x10, 0x55 }));
}

TEST (Command, AbortAndCompleteDoNotUndoEachOther)
{
    HandlerLog log;
    Command command ("Run", 1, tmpl (request1), tmpl (reply2), log.handler());
    command.start ({});
    bool done = false;
    ASSERT_TRUE (command.processReply (incoming (reply2), done));
    // An abort still counts after completion as long as the result has not been collected: the
    // wait returns the state left by the abort, Error.
    command.abort(); // after the run completed
    EXPECT_EQ (command.state.load(), CommandState::Error);
    EXPECT_EQ (command.waitForCompletion (0), CommandState::Error);

    // A new start gives the command a fresh result, so waiting again is allowed although the
    // previous run was already collected.
    command.start ({});
    command.abort();
    // The reply still matches its template and is consumed, but it must not turn the Error of the
    // abort into Completed.
    ASSERT_TRUE (command.processReply (incoming (reply2), done)); // a later reply of the aborted run
    EXPECT_EQ (command.state.load(), CommandState::Error);
    EXPECT_EQ (command.waitForCompletion (0), CommandState::Error);
}

TEST (Command, MessagesAreBuiltFromDataThenTextThenParams)
{
    Command command ("Build", 1, { tmpl ({ 0x52, 0x00, 0x6E, 0x45, 0xFF }, true) }, {}, {});
    CommandRequest request;
    request.params[0] = 1;
    request.text = "AB";
    request.data = { 9, 8, 7 };
    // buildMessage picks the template by sent and then advances it, so the index goes back to 0
    // before each build of the same template.
    command.sent = 0;
    // Data wins over text and params. The template has a single placeholder, and its tail lets all
    // three bytes through, whereas the text "AB" below yields just 'A'.
    EXPECT_EQ (rawBytes (command.buildMessage (request)), framed ({ 0x52, 0x00, 0x6E, 0x45, 9, 8, 7 }));
    request.data.clear();
    command.sent = 0;
    EXPECT_EQ (rawBytes (command.buildMessage (request)), framed ({ 0x52, 0x00, 0x6E, 0x45, 'A' }));
    request.text.clear();
    command.sent = 0;
    EXPECT_EQ (rawBytes (command.buildMessage (request)), framed ({ 0x52, 0x00, 0x6E, 0x45, 1 }));
    EXPECT_EQ (command.sent, 1u);
    EXPECT_TRUE (command.buildMessage (request).getRawDataSize() <= 2) << "nothing is built past the last template";
}

TEST (Command, StartResetsTransferFieldsOnlyWhenAskedAndThenPrepares)
{
    std::vector<std::string> order;
    Command command ("Transfer", 1, tmpl (request1), [&order] (Command& c, bool)
    {
        order.push_back ("handler sees writeIndex " + std::to_string (c.writeIndex));
        return false;
    });
    command.replyDriven = false;
    command.transferText = "old";
    command.transferDone = 5;
    command.transferBytes = { 1, 2, 3, 4, 5 };
    command.transferFlag = true;
    command.transferData.append ("xyz", 3);

    CommandRequest keep;
    // Without the reset the old transfer fields survive, and value is not taken over either:
    // transferSize stays 0 despite the 99.
    keep.resetTransfer = false;
    keep.value = 99;
    command.start (keep);
    EXPECT_EQ (command.transferText, "old");
    EXPECT_EQ (command.transferData.getSize(), 3u);
    EXPECT_EQ (command.transferSize, 0u);

    CommandRequest reset;
    reset.value = 1234;
    // The order matters: the fields are reset and the size set first, then prepare runs, then the
    // handler. Anything prepare writes, such as writeIndex 42, would be lost if the reset came
    // after it.
    reset.prepare = [&order] (Command& c)
    {
        order.push_back ("prepare sees size " + std::to_string (c.transferSize));
        c.writeIndex = 42;
    };
    // Drops the handler's entry from the first start, so that the final comparison covers the
    // second one alone.
    order.clear();
    command.start (reset);
    EXPECT_TRUE (command.transferText.empty());
    EXPECT_EQ (command.transferDone, 0u);
    EXPECT_EQ (command.transferBytes, (std::array<uint8_t, 5> {}));
    EXPECT_FALSE (command.transferFlag);
    EXPECT_EQ (command.transferData.getSize(), 0u);
    EXPECT_EQ (command.transferSize, 1234u);
    EXPECT_EQ (order, (std::vector<std::string> { "prepare sees size 1234", "handler sees writeIndex 42" }));
}

TEST (Command, RegistrationCopyLeavesTheRunBehindButASnapshotKeepsIt)
{
    Command command ("Read", 7, tmpl (request1), tmpl (reply1, false), {});
    command.repeatFrom = 0;
    command.start ({});
    bool done = false;
    command.processReply (incoming ({ 0x52, 0x00, 0x6E, 0x20, 0x33 }), done);
    // Set after start, because a default request would have cleared these fields.
    command.transferText = "FILE.KF2";
    command.transferData.append ("data", 4);
    command.reportError ("kept");

    // A plain copy takes over the definition and the state but neither transfer data nor errors.
    // Code that needs those from a finished run has to use snapshot.
    const Command copy (command);
    EXPECT_EQ (copy.key, 7u);
    EXPECT_EQ (copy.name, "Read");
    EXPECT_EQ (copy.repeatFrom, 0);
    EXPECT_EQ (copy.state.load(), CommandState::Completed);
    EXPECT_TRUE (copy.transferText.empty());
    EXPECT_EQ (copy.transferData.getSize(), 0u);
    EXPECT_EQ (copy.getLastError(), "-");
    EXPECT_TRUE (copy.request.result == command.request.result) << "the copy shares its request's result channel";

    const auto snapshot = command.snapshot();
    EXPECT_EQ (snapshot->transferText, "FILE.KF2");
    EXPECT_EQ (snapshot->transferData.getSize(), 4u);
    EXPECT_EQ (snapshot->replies[0].getBytes()[4], 0x33);
    EXPECT_EQ (snapshot->getLastError(), "kept");
    EXPECT_EQ (snapshot->state.load(), CommandState::Completed);
}
