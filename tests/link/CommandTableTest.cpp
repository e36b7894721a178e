/*
 * Checks the command table that buildCommandTable puts into a CommandManager, first row by row
 * against a hand-written list, then by running commands against a scripted pedal. The fixture
 * gives the manager handlers that only log which handler was reached and for which command, so a
 * test can tell where a pedal message ended up. The behaviour tests set a script or push messages,
 * wait for sending, completion or delivery, and only then read the log or the sent bytes.
 */
#include "ScriptedPedal.h"

#include "link/CommandManager.h"
#include "link/CommandTable.h"
#include "link/MessageTemplates.h"
#include "support/MidiBytes.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using testing_support::sysExFromBody;

namespace
{
    // How a run gets to its end, condensed by wayOf from the two flags completesOnSend and
    // replyDriven so that a row can state it as one value.
    enum class Way { SendOnly, ReplyDriven, Burst };

    // One line of the expected table. The numbers in requests and replies are template numbers for
    // SysExTemplate::get, listed in the order in which the command must hold them; the handler
    // text must be one of the four labels used in RecordingHandlers::bind.
    struct ExpectedRow
    {
        uint64_t key;
        const char* name;
        bool listening;
        Way way;
        std::vector<int> requests;
        std::vector<int> replies;
        int repeatFrom;
        const char* handler; // "" for none
    };

    constexpr auto S = Way::SendOnly;
    constexpr auto D = Way::ReplyDriven;
    constexpr auto B = Way::Burst;

    // Order matters within each kind of row, because the manager keeps request and listening
    // commands in two lists and each row is matched by its position in its own list. For example,
    // "Patch Param Change Listen" follows 33 request rows and is compared with
    // listeningCommands[0], while the next row, "Patch Param Type Change", is compared with
    // requestCommands[33]. Inserting a row in the wrong place shifts all later comparisons of that
    // kind.
    const std::vector<ExpectedRow> expectedTable = {
        { 0x6, "Identity", false, D, { 1 }, { 2 }, -1, "command" },
        { 0x52, "Enter Async mode", false, D, { 3 }, { 0 }, -1, "" },
        { 0x50, "Enter Sync mode", false, D, { 5 }, { 0 }, -1, "" },
        { 0x53, "Exit Async mode", false, D, { 4 }, { 0 }, -1, "" },
        { 0x51, "Exit Sync mode", false, D, { 6 }, { 0 }, -1, "" },
        { 0x57, "Enable Audio", false, D, { 8 }, { 0 }, -1, "" },
        { 0x56, "Disable Audio", false, D, { 7 }, { 0 }, -1, "" },
        { 0x55, "Support KFX", false, D, { 11 }, { 12 }, -1, "command" },
        { 0x48, "Support Patch", false, D, { 13 }, { 14 }, -1, "command" },
        { 0x640F, "Enable UI", false, D, { 10 }, { 0 }, -1, "" },
        { 0x640E, "Disable UI", false, D, { 9 }, { 0 }, -1, "" },
        { 0x6011, "FFS InfoRead", false, D, { 18, 15 }, { 17, 16 }, -1, "filesystem" },
        { 0x6002, "FFS GetDescriptor", false, D, { 19, 15 }, { 17, 16 }, -1, "filesystem" },
        { 0x6025, "FFS Find", false, D, { 20, 15, 21 }, { 17, 16, 16 }, 1, "filesystem" },
        { 0x6022, "FFS Read", false, D, { 22, 15, 23, 15, 25 }, { 17, 16, 17, 16, 16 }, 3, "filesystem" },
        { 0x6029, "FFS Space", false, D, { 26, 15 }, { 17, 16 }, -1, "filesystem" },
        { 0x6024, "FFS Unlink", false, D, { 27 }, { 16 }, -1, "" },
        { 0x6023, "FFS Write", false, D, { 22, 15, 24, 15, 25 }, { 17, 16, 17, 16, 16 }, 1, "filesystem" },
        { 0x6009, "FFS Flush", false, D, { 28 }, { 15 }, -1, "" },
        { 0x6411, "FX Product Info", false, D, { 29 }, { 30 }, -1, "fx" },
        { 0x6404, "FX Param Info", false, D, { 31, 33 }, { 0, 34, 32 }, 2, "fx" },
        { 0x640A, "FX Global Data", false, D, { 35 }, { 36 }, -1, "fx" },
        { 0x6413, "FX Edit Patch Dump", false, D, { 37, 0 }, { 38 }, -1, "fx" },
        { 0x6402, "FX Display Param", false, D, { 39 }, { 40 }, -1, "fx" },
        { 0x44, "Patch Info", false, D, { 41 }, { 42 }, -1, "patch" },
        { 0x46, "Patch Load", false, D, { 43 }, { 44 }, -1, "patch" },
        { 0x45, "Patch Write", false, D, { 7, 44, 8 }, { 0, 0, 0 }, 2, "patch" },
        { 0x45B, "Patch Write Only", false, D, { 44 }, { 0 }, -1, "patch" },
        { 0x45A, "Patch Import Clipboard", false, D, { 9, 44, 10 }, { 0, 0, 0 }, -1, "patch" },
        { 0x28, "Patch Select", false, D, { 45 }, { 0 }, -1, "" },
        { 0x33, "Patch Get Selected", false, D, { 46 }, { 47, 48, 49 }, -1, "patch" },
        { 0xB0C0, "Patch Select Editor", false, B, { 47, 48, 49 }, { 47, 48, 49 }, -1, "patch" },
        { 0x6403, "Patch Param Change", false, D, { 50 }, { 38 }, -1, "patch" },
        { 0x6403D, "Patch Param Change Listen", true, D, {}, { 50 }, -1, "patch" },
        { 0x6403C, "Patch Param Type Change", false, B, { 50, 50 }, { 38 }, -1, "patch" },
        { 0x6403A, "Patch Param Scroll", false, D, { 50 }, { 50 }, -1, "patch" },
        { 0x6403B, "Patch Param Edit", false, S, { 50, 50 }, {}, -1, "patch" },
        { 0x6412, "Patch Change Listen", true, D, {}, { 38 }, -1, "patch" },
        { 0xB0C0A, "Patch Selection Listen", true, D, {}, { 47, 48, 49 }, -1, "patch" },
        { 0x640D, "Patch Save", false, D, { 51 }, { 44, 47, 48, 49 }, -1, "patch" },
        { 0x45C, "Patch Dump", true, D, {}, { 44 }, -1, "patch" },
        { 0x640B, "Enter Tuner", false, S, { 52 }, {}, -1, "" },
        { 0x640C, "Leave Tuner", false, S, { 53 }, {}, -1, "" },
        { 0x640BA, "Enter Tuner Listener", true, D, {}, { 52 }, -1, "command" },
        { 0x640CA, "Leave Tuner Listener", true, D, {}, { 53 }, -1, "command" },
        { 0x6200, "Tuner Data LSB", true, D, {}, { 54 }, -1, "command" },
        { 0x6300, "Tuner Data MSB", true, D, {}, { 55 }, -1, "command" },
        { 0x58, "Emulation Model", false, D, { 57 }, { 56 }, -1, "command" },
        { 0x583, "Emulation Model Send", false, S, { 58 }, {}, -1, "" },
        { 0x584, "Emulation Model Sub Ready", false, D, { 59 }, { 0 }, -1, "" },
        { 0x585, "Emulation Model Sub Check", false, D, { 60 }, { 61 }, -1, "command" },
        { 0x59, "Reset Machine", false, S, { 62 }, {}, -1, "" },
        { 0x5A, "All Initialize", false, S, { 63 }, {}, -1, "" },
        { 0x0, "Respondence", true, D, {}, { 0 }, -1, "command" },
    };

    // The device model's four handlers, recording which one a command reached.
    class RecordingHandlers
    {
    public:
        CommandHandlers bind()
        {
            // The labels are tied to the members of CommandHandlers by position alone, so their
            // order has to follow that struct.
            return { record ("command"), record ("filesystem"), record ("fx"), record ("patch") };
        }

        // Returns a copy made under the lock, so the caller can go through it while further calls
        // are being logged.
        std::vector<std::pair<std::string, std::string>> calls() // (handler, command name) with isReply
        {
            const std::scoped_lock lock (mutex);
            return log;
        }

        void clear()
        {
            const std::scoped_lock lock (mutex);
            log.clear();
        }

    private:
        CommandHandler record (std::string which)
        {
            // The callback keeps a pointer to this object, so the object must outlive every
            // command that holds the callback.
            return [this, which] (Command& command, bool isReply)
            {
                // Calls with isReply false leave no trace, so the log counts replies only and a
                // test can expect exact sizes.
                if (isReply)
                {
                    const std::scoped_lock lock (mutex);
                    log.emplace_back (which, command.name);
                }
                return false;
            };
        }

        std::mutex mutex;
        std::vector<std::pair<std::string, std::string>> log;
    };

    // Compares the bytes, the variable-tail flag and the message kind besides using operator==, so
    // the result does not depend on how much that operator covers.
    bool sameTemplate (const SysExMessage& actual, int number)
    {
        const auto& expected = SysExTemplate::get (number);
        return actual == expected && actual.getBytes() == expected.getBytes()
            && actual.hasVariableTail() == expected.hasVariableTail() && actual.isSysExMessage() == expected.isSysExMessage();
    }

    Way wayOf (const Command& command)
    {
        if (command.completesOnSend)
            return command.replyDriven ? Way::ReplyDriven : Way::SendOnly; // both set is never built
        // Reached only when completesOnSend is false, so Burst stands for a command with neither
        // flag set.
        return command.replyDriven ? Way::ReplyDriven : Way::Burst;
    }

    class CommandTableTest : public ::testing::Test
    {
    protected:
        // The members are complete before this body runs, so the table is filled into a manager
        // that already has its pedal attached.
        CommandTableTest() { buildCommandTable (manager, handlers.bind()); }

        // Static because it is called from the initializer of manager; every timing other than the
        // idle wait keeps its default.
        static LinkTimings timings()
        {
            LinkTimings t;
            t.workerIdleWaitMs = 50;
            return t;
        }

        static CommandRequest requestFor (uint64_t code, uint32_t timeoutMs = testing_support::ampleWaitMs)
        {
            CommandRequest request;
            request.code = code;
            request.timeoutMs = timeoutMs;
            return request;
        }

        // The declaration order is needed: members are destroyed in reverse, so the pedal goes
        // before the manager it refers to, and the manager goes before the handlers its commands
        // call back into.
        RecordingHandlers handlers;
        CommandManager manager { timings() };
        ScriptedPedal pedal { manager };
    };
}

TEST_F (CommandTableTest, HoldsTheFiftyFourCommandsInOrder)
{
    const auto& requestCommands = manager.getRequestCommands();
    const auto& listeningCommands = manager.getListeningCommands();
    // The sizes are asserted first because the loop below indexes both lists without a bounds
    // check. The 45 and 9 add up to the 54 rows.
    ASSERT_EQ (requestCommands.size(), 45u);
    ASSERT_EQ (listeningCommands.size(), 9u);

    size_t nextRequest = 0, nextListening = 0;
    for (const auto& row : expectedTable)
    {
        SCOPED_TRACE (row.name);
        // Each list has its own cursor, and only the cursor of the row's kind moves on.
        const Command& command = row.listening ? listeningCommands[nextListening++] : requestCommands[nextRequest++];
        EXPECT_EQ (command.key, row.key);
        EXPECT_EQ (command.name, row.name);
        EXPECT_EQ (wayOf (command), row.way);
        EXPECT_EQ (command.repeatFrom, row.repeatFrom);
        EXPECT_EQ (command.state.load(), CommandState::Idle);
        EXPECT_EQ (command.request.timeoutMs, 5000u);

        // A wrong count ends the test here, before the loop could index past the end of the
        // command's list.
        ASSERT_EQ (command.requests.size(), row.requests.size());
        for (size_t i = 0; i < row.requests.size(); ++i)
            EXPECT_TRUE (sameTemplate (command.requests[i], row.requests[i])) << "request " << i;
        ASSERT_EQ (command.replies.size(), row.replies.size());
        for (size_t i = 0; i < row.replies.size(); ++i)
            EXPECT_TRUE (sameTemplate (command.replies[i], row.replies[i])) << "reply " << i;

        handlers.clear();
        // The handler is called on a copy, so the manager's own command is not touched. Passing
        // true matters, since the recorder ignores calls that are not replies.
        Command probe (command);
        EXPECT_EQ (probe.handler != nullptr, row.handler[0] != '\0');
        probe.callHandler (true);
        const auto calls = handlers.calls();
        // For a row without a handler, callHandler must do nothing and leave the log empty;
        // otherwise exactly one entry must carry both the handler label and the command name.
        if (row.handler[0] == '\0')
            EXPECT_TRUE (calls.empty());
        else
            EXPECT_EQ (calls, (std::vector<std::pair<std::string, std::string>> { { row.handler, row.name } }));
    }
}

TEST_F (CommandTableTest, EveryKeyOfTheTableIsAcceptedAndNoOther)
{
    std::map<uint64_t, int> keys;
    for (const auto& row : expectedTable)
    {
        ++keys[row.key];
        EXPECT_NE (manager.findCommand (row.key), nullptr) << row.name;
    }
    // Two rows with the same key would share one map entry and bring the size down to 53.
    EXPECT_EQ (keys.size(), 54u) << "keys are unique";
    // Neither 0x6403E nor 0x7 is a key in the table: looking one up gives null, while queueing one
    // throws.
    EXPECT_EQ (manager.findCommand (0x6403E), nullptr);
    EXPECT_THROW (manager.enqueue (requestFor (0x7)), std::runtime_error);
}

TEST_F (CommandTableTest, TwoIdentityRequestsInARowRunOnce)
{
    pedal.setScript ([] (const juce::MidiMessage&) -> std::vector<juce::MidiMessage> { return {}; });
    // Keep the worker on a "Support KFX" run so that both identity requests wait in the queue.
    manager.enqueue (requestFor (CommandKey::SupportKfx));
    // Waiting for the first send proves that the worker has taken up "Support KFX" before the
    // identity requests are queued behind it.
    ASSERT_TRUE (pedal.waitForSent (1));
    auto first = requestFor (CommandKey::Identity, 10000);
    auto second = requestFor (CommandKey::Identity, 10000);
    manager.enqueue (first);
    manager.enqueue (second);
    pedal.push (sysExFromBody ({ 0x52, 0x00, 0x6E, 0x54 })); // Support KFX answered

    ASSERT_TRUE (pedal.waitForSent (2));
    EXPECT_EQ (pedal_messages::body (pedal.sent()[1]), (std::vector<uint8_t> { 0x7E, 0x00, 0x06, 0x01 }));
    pedal.push (sysExFromBody ({ 0x7E, 0x00, 0x06, 0x02, 0x52, 0x6E, 0x00, 0x10, 0x00, '1', '.', '0', '0' }));
    // One absolute deadline covers both waits, so together they take at most five seconds, which
    // is shorter than the ten-second timeout of the requests themselves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    EXPECT_EQ (second.result->waitUntil (deadline), CommandState::Completed);
    EXPECT_EQ (first.result->waitUntil (deadline), CommandState::Completed);
    // Two sends in total, one for "Support KFX" and one for Identity, show that a single run and a
    // single reply completed both requests.
    EXPECT_EQ (pedal.sentCount(), 2u);
}

TEST_F (CommandTableTest, PedalMessagesFindTheirListeners)
{
    struct Case
    {
        const char* what;
        juce::MidiMessage message;
        const char* listener;
    };
    const Case cases[] = {
        { "status without a request", sysExFromBody ({ 0x52, 0x00, 0x6E, 0x00, 0x00 }), "Respondence" },
        { "parameter change", sysExFromBody ({ 0x52, 0x00, 0x6E, 0x64, 0x03, 0, 1, 2, 3, 4, 5, 6, 7 }), "Patch Param Change Listen" },
        { "edit-patch dump", sysExFromBody ({ 0x52, 0x05, 0x6E, 0x64, 0x12, 0x01 }), "Patch Change Listen" },
        { "patch dump", sysExFromBody ({ 0x52, 0x00, 0x6E, 0x45, 0x01, 0x02 }), "Patch Dump" },
        { "tuner entered on the pedal", sysExFromBody ({ 0x52, 0x00, 0x6E, 0x64, 0x0B }), "Enter Tuner Listener" },
        { "tuner left on the pedal", sysExFromBody ({ 0x52, 0x00, 0x6E, 0x64, 0x0C }), "Leave Tuner Listener" },
        { "tuner data low", juce::MidiMessage::controllerEvent (1, 0x62, 0x15), "Tuner Data LSB" },
        { "tuner data high", juce::MidiMessage::controllerEvent (1, 0x63, 0x15), "Tuner Data MSB" },
        { "bank select high", juce::MidiMessage::controllerEvent (1, 0x00, 0x01), "Patch Selection Listen" },
    };
    // No command has been queued in this test, so each message can only reach a listening command.
    // Delivery is awaited before the log is read, and the size check guards calls[0] as well as
    // catching a message that reaches two handlers.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        handlers.clear();
        pedal.push (c.message);
        ASSERT_TRUE (pedal.waitUntilDelivered());
        const auto calls = handlers.calls();
        ASSERT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[0].second, c.listener);
    }
}

TEST_F (CommandTableTest, EnterTunerCompletesWhenSent)
{
    // The row for this command lists no replies, so the wait has to end through sending alone.
    EXPECT_NE (manager.executeAndWait (requestFor (CommandKey::EnterTuner)), nullptr);
    EXPECT_EQ (pedal_messages::body (pedal.sent().at (0)), (std::vector<uint8_t> { 0x52, 0x00, 0x6E, 0x64, 0x0B }));
}

TEST_F (CommandTableTest, SelectionMessagesGoToTheRunningCommandFirst)
{
    // Builds the three short messages of a selection: controller 0x00 with value 0, controller
    // 0x20 with the bank, then the program change.
    const auto selection = [] (uint8_t bank, uint8_t program)
    {
        return std::vector<juce::MidiMessage> { juce::MidiMessage::controllerEvent (1, 0x00, 0),
                                                juce::MidiMessage::controllerEvent (1, 0x20, bank),
                                                juce::MidiMessage::programChange (1, program) };
    };
    pedal.setScript ([&] (const juce::MidiMessage& sent)
    {
        return sent.isSysEx() ? selection (2, 7) : std::vector<juce::MidiMessage> {};
    });
    const auto command = manager.executeAndWait (requestFor (CommandKey::PatchGetSelected));
    // The command's reply slot now holds the received message: program 7 on channel 1 gives the
    // bytes 0xC0, 7.
    EXPECT_EQ (command->replies[2].getBytes(), (std::vector<uint8_t> { 0xC0, 7 }));
    pedal.waitUntilDelivered();
    // "Patch Get Selected" and "Patch Selection Listen" expect the same templates 47, 48 and 49,
    // so only the logged name shows which of them received the messages.
    for (const auto& [handler, name] : handlers.calls())
        EXPECT_EQ (name, "Patch Get Selected");

    handlers.clear();
    // The same kind of messages are pushed again with no command running, and now all three must
    // fall through to the listener.
    for (const auto& message : selection (3, 9))
        pedal.push (message);
    pedal.waitUntilDelivered();
    EXPECT_EQ (handlers.calls().size(), 3u);
    for (const auto& [handler, name] : handlers.calls())
        EXPECT_EQ (name, "Patch Selection Listen");
}

TEST_F (CommandTableTest, PatchSelectEditorSendsItsThreeMessagesBackToBack)
{
    // An echo is a valid answer here because the row uses templates 47, 48 and 49 both as requests
    // and as replies.
    pedal.setScript ([] (const juce::MidiMessage& sent) { return std::vector<juce::MidiMessage> { sent }; }); // echoed
    auto request = requestFor (CommandKey::PatchSelectEditor);
    request.params = { 1 };
    const auto command = manager.executeAndWait (request);
    ASSERT_EQ (pedal.sentCount(), 3u);
    // The parameter 1 shows up as the last byte of the first message, while the program change
    // checked below still carries 0.
    EXPECT_EQ (pedal.sent()[0], (std::vector<uint8_t> { 0xB0, 0x00, 0x01 })) << "the first from the queued request";
    EXPECT_EQ (pedal.sent()[2], (std::vector<uint8_t> { 0xC0, 0x00 })) << "the others from the command's own request";
    EXPECT_EQ (command->state.load(), CommandState::Completed);
}

TEST_F (CommandTableTest, PatchWriteCompletesAfterTheThirdStatus)
{
    pedal.setScript ([] (const juce::MidiMessage&)
    {
        return std::vector<juce::MidiMessage> { pedal_messages::status (0) };
    });
    auto request = requestFor (CommandKey::PatchWrite);
    request.data = { 0x01, 0x02, 0x03 };
    const auto command = manager.executeAndWait (request);
    EXPECT_EQ (command->state.load(), CommandState::Completed);
    // All three expected replies were used up, one status for each message sent.
    EXPECT_EQ (command->nextReply, 3u);
    ASSERT_EQ (pedal.sentCount(), 3u);
    // The first and last messages are templates 7 and 8, the same ones that "Disable Audio" (0x56)
    // and "Enable Audio" (0x57) send, so the patch data goes out between them.
    EXPECT_EQ (pedal_messages::body (pedal.sent()[0]), (std::vector<uint8_t> { 0x52, 0x00, 0x6E, 0x56 }));
    EXPECT_EQ (pedal_messages::body (pedal.sent()[2]), (std::vector<uint8_t> { 0x52, 0x00, 0x6E, 0x57 }));
}
