#pragma once

#include "link/CommandRequest.h"
#include "link/CommandState.h"
#include "link/ErrorReporter.h"
#include "link/SysExMessage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Command;

// The device model's operation bound to a command. The flag is false when the handler is asked to
// prepare the next request, true when a reply has matched or the command has completed. Its result
// counts in one place only: called by start, true means the first message is built from the
// command's own request.
using CommandHandler = std::function<bool (Command&, bool isReply)>;

// One named transaction with the pedal: the request templates it sends, the reply templates it
// expects in order, the handler that reads the replies and prepares further requests, and the
// completion signal the command worker waits on.
//
// Ways of running:
//   send-only    (completesOnSend):       all requests back to back; completes after the last one.
//   reply-driven (replyDriven):           the first request at the start, each further one after a
//                                         matched reply; completes with the last reply, or right
//                                         after the last request when there are more requests
//                                         than replies.
//   burst        (neither):               all requests back to back; the last reply completes it.
//
// The command manager serialises the use of a command by the thread that runs it and by the MIDI
// input thread; only the state and the completion signal are touched from other threads (abort).
class Command : public ErrorReporter
{
public:
    // One request, no reply: send-only.
    Command (std::string name, uint64_t key, const SysExMessage& request, CommandHandler handler);
    // One request, one reply: reply-driven.
    Command (std::string name, uint64_t key, const SysExMessage& request, const SysExMessage& reply,
             CommandHandler handler);
    // Either list may be empty; without replies the command is send-only, otherwise reply-driven.
    Command (std::string name, uint64_t key, std::vector<SysExMessage> requests, std::vector<SysExMessage> replies,
             CommandHandler handler);

    // The copy a manager registers: definition, positions, state and own request; empty transfer
    // fields, its own completion signal and an empty error list.
    Command (const Command& other);
    Command& operator= (const Command&) = delete;
    ~Command() override = default;

    // A full copy of the command as the last run left it, transfer fields and captured replies
    // included; handed to a caller that waited for that run.
    std::shared_ptr<const Command> snapshot() const;

    // Begins a run and returns its first message (empty when the command has no request template).
    juce::MidiMessage start (const CommandRequest& queued);
    // The next message, or an empty one when every request has been built (a send-only command
    // completes then). isLast tells whether the message comes from the last request template.
    juce::MidiMessage nextMessage (bool& isLast);
    // Builds the template at sent from the request's data, else its text, else its params; advances sent.
    juce::MidiMessage buildMessage (const CommandRequest& from);
    // The handler's result; false without a handler or when it threw (the error is recorded).
    bool callHandler (bool isReply);

    // Offers an incoming message; true when it matched. done tells whether the command completed through it.
    virtual bool processReply (const juce::MidiMessage& message, bool& done);
    // Ends the run as Completed (an aborted run stays Error) and calls the handler with true.
    virtual void complete();
    // Ends the run as Error.
    virtual void abort();

    bool hasMoreToSend() const;
    // Waits for the run to end; Timeout when it has not after timeoutMs, counted from the call, or
    // with perExchange from the call or the last matched reply, whichever came later. A run is
    // waited for once.
    CommandState waitForCompletion (uint32_t timeoutMs, bool perExchange = false);
    std::string getStateText() const;

    // Index of a reply that may match out of order; -1 when none.
    int32_t repeatFrom = -1;
    // Index of the next request template to build.
    uint32_t sent = 0;
    // Index of the next reply template expected.
    uint32_t nextReply = 0;
    // The command's own request: every message after the first is built from it.
    CommandRequest request;

    // Transfer fields, cleared by a start whose request resets them.
    std::string transferText;
    uint32_t transferSize = 0;
    uint32_t transferDone = 0;
    std::array<uint8_t, 5> transferBytes {};
    bool transferFlag = false;
    juce::MemoryBlock transferData;

    // Set for a run before it starts (through the request's prepare): the next patch number to look
    // at, and whether every changed patch is written (for "FX Display Param": a single-unit request).
    uint32_t writeIndex = 0;
    bool writeAll = false;

    const uint64_t key;
    std::vector<SysExMessage> requests;
    std::vector<SysExMessage> replies;
    std::atomic<CommandState> state { CommandState::Idle };
    CommandHandler handler;
    const std::string name;
    bool completesOnSend;
    bool replyDriven;

private:
    struct SnapshotTag
    {
        explicit SnapshotTag() = default;
    };

public:
    Command (const Command& other, SnapshotTag);

private:
    void giveCompletion();
    void resetTransfer (uint32_t size);

    // When a reply of the run last matched (steady clock ticks).
    std::atomic<int64_t> lastExchangeTicks { 0 };

    std::mutex completionMutex;
    std::promise<void> completion; // guarded by completionMutex
    bool completionGiven = false;   // guarded by completionMutex
};
