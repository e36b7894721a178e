/*
 * Carries one command through a run: start resets the positions and the completion signal and
 * builds the first message, nextMessage builds the later ones, and processReply compares incoming
 * messages with the reply templates until complete or abort ends the run. The positions sent and
 * nextReply are shared by all of these, and a handler may move them to skip templates.
 * waitForCompletion takes the future of the promise that start renewed, so a start has to come
 * before each wait.
 */
#include "link/Command.h"

#include "link/ByteHelpers.h"

#include "link/DebugLog.h"

#include <algorithm>
#include <chrono>
#include <exception>

Command::Command (std::string name_, uint64_t key_, const SysExMessage& request_, CommandHandler handler_)
    : Command (std::move (name_), key_, std::vector<SysExMessage> { request_ }, {}, std::move (handler_))
{
}

Command::Command (std::string name_, uint64_t key_, const SysExMessage& request_, const SysExMessage& reply_,
                  CommandHandler handler_)
    : Command (std::move (name_), key_, std::vector<SysExMessage> { request_ }, std::vector<SysExMessage> { reply_},
               std::move (handler_))
{
}

// The flags read the member replies, since the parameter has been moved from by then. Members are
// initialised in the order the class declares them, so replies must stay declared above both
// flags.
Command::Command (std::string name_, uint64_t key_, std::vector<SysExMessage> requests_,
                  std::vector<SysExMessage> replies_, CommandHandler handler_)
    : key (key_),
      requests (std::move (requests_)),
      replies (std::move (replies_)),
      handler (std::move (handler_)),
      name (std::move (name_)),
      completesOnSend (replies.empty()),
      replyDriven (! replies.empty())
{
}

// Lists the members by hand because the mutex and the promise cannot be copied. A field added to
// the class keeps its default in a copy unless it is added here or in the snapshot constructor.
Command::Command (const Command& other)
    : ErrorReporter(),
      repeatFrom (other.repeatFrom),
      sent (other.sent),
      nextReply (other.nextReply),
      request (other.request),
      writeIndex (other.writeIndex),
      writeAll (other.writeAll),
      key (other.key),
      requests (other.requests),
      replies (other.replies),
      state (other.state.load()),
      handler (other.handler),
      name (other.name),
      completesOnSend (other.completesOnSend),
      replyDriven (other.replyDriven)
{
}

Command::Command (const Command& other, SnapshotTag) : Command (other)
{
    transferText = other.transferText;
    transferSize = other.transferSize;
    transferDone = other.transferDone;
    transferBytes = other.transferBytes;
    transferFlag = other.transferFlag;
    assignBlock (transferData, other.transferData);
    copyErrorsFrom (other);
}

std::shared_ptr<const Command> Command::snapshot() const
{
    return std::make_shared<const Command> (*this, SnapshotTag {});
}

void Command::resetTransfer (uint32_t size)
{
    // Swapping with a temporary releases the text's memory, which clear() would keep.
    std::string().swap (transferText);
    transferDone = 0;
    transferBytes.fill (0);
    transferFlag = false;
    transferData = juce::MemoryBlock();
    transferSize = size;
}

juce::MidiMessage Command::start (const CommandRequest& queued)
{
    sent = 0;
    nextReply = 0;
    if (queued.resetTransfer)
        resetTransfer (queued.value);

    if (queued.prepare)
    {
        try
        {
            // Runs after the transfer reset and before the first message is built, so what it sets
            // on the command holds for this run. If it throws, the error is recorded and the run
            // still starts.
            queued.prepare (*this);
        }
        catch (const std::exception& e)
        {
            reportError (std::string ("ERROR preparing command : ") + name + " - " + e.what());
        }
        catch (...)
        {
            reportError ("ERROR preparing command : " + name + " - unknown exception");
        }
    }

    state.store (CommandState::Processing);
    {
        const std::scoped_lock lock (completionMutex);
        // A promise hands out its future once and is fulfilled once, so each run needs a new one.
        completion = std::promise<void>();
        completionGiven = false;
    }

    // Without reply-driven sending the handler is asked before the first message too. It may also
    // move sent to the end, in which case nothing is built.
    const bool fromOwnRequest = ! replyDriven && callHandler (false);
    if (sent >= requests.size())
        return {};
    return buildMessage (fromOwnRequest ? request : queued);
}

juce::MidiMessage Command::nextMessage (bool& isLast)
{
    if (sent >= requests.size())
    {
        if (completesOnSend)
            complete();
        return {};
    }

    if (! replyDriven)
    {
        callHandler (false);
        if (sent >= requests.size()) // the handler skipped the rest
        {
            if (completesOnSend)
                complete();
            return {};
        }
    }

    isLast = sent + 1 >= requests.size();
    return buildMessage (request);
}

juce::MidiMessage Command::buildMessage (const CommandRequest& from)
{
    if (sent >= requests.size())
        return {};

    auto& message = requests[sent++];
    if (! from.data.empty())
        return message.build (from.data);
    if (! from.text.empty())
        return message.build (from.text);
    return message.build (from.params.data(), from.params.size());
}

bool Command::callHandler (bool isReply)
{
    if (! handler)
        return false;

    try
    {
        return handler (*this, isReply);
    }
    catch (const std::exception&)
    {
        reportException (std::current_exception());
    }
    catch (...)
    {
        reportError ("ERROR in command handler : " + name + " - unknown exception");
    }
    return false;
}

bool Command::processReply (const juce::MidiMessage& message, bool& done)
{
    done = false;
    if (replies.empty())
        return false;

    const auto last = static_cast<uint32_t> (replies.size() - 1);
    // After the last reply nextReply equals the list's size, so the last template is tried again:
    // with one reply, min(1, 0) is 0. A listening command can thus match repeatedly without a
    // start.
    const uint32_t expected = std::min (nextReply, last);
    if (replies[expected].matches (message))
    {
        lastExchangeTicks.store (std::chrono::steady_clock::now().time_since_epoch().count());
        nextReply = expected + 1;
        const bool repliesRemain = nextReply < replies.size();
        // With 3 requests and 2 replies, the second reply must not end the run: the third request
        // is still to be sent, and the dispatching code completes the command after posting it.
        const bool lastRequestUnanswered = replyDriven && requests.size() > replies.size();
        if (repliesRemain || completesOnSend || lastRequestUnanswered)
        {
            callHandler (true);
            return true;
        }
        done = true;
        complete();
        return true;
    }

    if (repeatFrom < 0 || static_cast<size_t> (repeatFrom) >= replies.size())
        return false;
    if (! replies[static_cast<size_t> (repeatFrom)].matches (message))
        return false;

    // Jumps to the template after the repeated one: with repeatFrom at 1, template 2 is expected
    // next. The handler runs before the test below, so its changes to nextReply or sent count
    // there.
    nextReply = static_cast<uint32_t> (repeatFrom) + 1;
    lastExchangeTicks.store (std::chrono::steady_clock::now().time_since_epoch().count());
    callHandler (true);
    if (nextReply < replies.size() || sent < requests.size())
        return true;
    done = true;
    complete();
    return true;
}

void Command::complete()
{
    auto previous = state.load();
    // Error is final: an abort that arrives first is not overwritten. A failed exchange reloads
    // previous, so the loop tests the current state again.
    while (previous != CommandState::Error && ! state.compare_exchange_weak (previous, CommandState::Completed))
    {
    }

    // Called before the signal, so that a waiting thread wakes to what the handler has stored.
    callHandler (true);

    // A listening command completes without signalling anybody; a handler that aborted has signalled.
    if ((previous == CommandState::Processing || replies.empty()) && state.load() != CommandState::Error)
        giveCompletion();
}

void Command::abort()
{
    state.store (CommandState::Error);
    giveCompletion();
}

void Command::giveCompletion()
{
    const std::scoped_lock lock (completionMutex);
    // Both abort and complete may get here in one run, and a second set_value would throw.
    if (completionGiven)
        return;
    completionGiven = true;
    completion.set_value();
}

bool Command::hasMoreToSend() const
{
    if (completesOnSend)
        return true;
    // Compares the list sizes, not the positions: it tells whether the last request is one without
    // a reply.
    if (replyDriven)
        return requests.size() > replies.size();
    return nextReply < replies.size();
}

CommandState Command::waitForCompletion (uint32_t timeoutMs, bool perExchange)
{
    using Clock = std::chrono::steady_clock;
    const auto called = Clock::now();
    const auto timeout = std::chrono::milliseconds (timeoutMs);

    std::future<void> signal;
    try
    {
        const std::scoped_lock lock (completionMutex);
        // Throws when the future has already been taken, that is, on a second wait for the same
        // run.
        signal = completion.get_future();
    }
    catch (const std::future_error& e)
    {
        debugLog ("Future Error: %s", e.what());
        state.store (CommandState::Error);
        return CommandState::Error;
    }

    auto deadline = called + timeout;
    bool ready = signal.wait_until (deadline) == std::future_status::ready;
    while (! ready && perExchange)
    {
        const auto lastExchange = Clock::time_point (Clock::duration (lastExchangeTicks.load()));
        // With a time-out of 500 ms and a reply 300 ms after the call, the deadline moves from 500
        // to 800; without another reply, next is 800 again and the loop ends. The max keeps a
        // match from before the call, even one of an earlier run, from shortening the wait.
        const auto next = std::max (called, lastExchange) + timeout;
        if (next <= deadline)
            break; // no reply since the deadline was set
        deadline = next;
        ready = signal.wait_until (deadline) == std::future_status::ready;
    }
    if (! ready)
    {
        auto current = state.load();
        // An end that arrives just after the wait gave up stands; Timeout replaces only an
        // unfinished state.
        while (current != CommandState::Completed && current != CommandState::Error
               && ! state.compare_exchange_weak (current, CommandState::Timeout))
        {
        }
    }
    return state.load();
}

std::string Command::getStateText() const
{
    return commandStateText (state.load());
}
