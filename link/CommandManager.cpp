#include "link/CommandManager.h"

#include "link/DebugLog.h"
#include "link/QueuedBroadcastScope.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace
{
    constexpr uint8_t midiClock = 0xF8;
    // System-exclusive messages with at least this many data bytes are logged by size only.
    constexpr int longSysExDataSize = 17;

    // Marks the thread that dispatches a message from the pedal (or runs a request), for as long as
    // it does.
    class ThreadMark
    {
    public:
        explicit ThreadMark (std::atomic<std::thread::id>& slot_) : slot (slot_), previous (slot_.load())
        {
            slot.store (std::this_thread::get_id());
        }
        // Puts back the earlier value, so a nested mark does not erase the outer one. A default id
        // matches no running thread.
        ~ThreadMark() { slot.store (previous); }
        ThreadMark (const ThreadMark&) = delete;
        ThreadMark& operator= (const ThreadMark&) = delete;

    private:
        std::atomic<std::thread::id>& slot;
        const std::thread::id previous;
    };
}

CommandManager::CommandManager (LinkTimings timings_)
    : timings (timings_),
      sender ([this] (juce::MidiMessage& message) { deliver (message); })
{
    // Started in the body, when every member that processQueue uses has been constructed.
    worker = std::thread ([this] { processQueue(); });
}

CommandManager::~CommandManager()
{
    shutdown();
    worker.join();
}

void CommandManager::shutdown()
{
    // Set before the run in progress is looked at: a run that begins after the abort sees it.
    stopping.store (true);
    workEvent.signal();
    abortCurrent();

    const std::scoped_lock lock (queueMutex);
    for (auto read = readIndex.load(); read != writeIndex.load(); read = (read + 1) % ringSize)
    {
        if (auto& slot = ring[read]; slot.has_value())
        {
            slot->finish (CommandState::Error);
            slot.reset();
        }
        readIndex.store ((read + 1) % ringSize);
    }
}

void CommandManager::addCommand (std::vector<Command>& list, const Command& command)
{
    const std::scoped_lock lock (runMutex);
    // findCommand hands out pointers into these vectors, and a push_back could move the commands
    // they point to. The lists therefore stop growing with the first request.
    if (registrationClosed.load())
        throw std::logic_error ("Command registered after the first request: " + command.name);
    list.push_back (command);
}

void CommandManager::addRequestCommand (const Command& command)
{
    addCommand (requestCommands, command);
}

void CommandManager::addListeningCommand (const Command& command)
{
    addCommand (listeningCommands, command);
}

Command* CommandManager::findCommand (uint64_t key)
{
    // Request commands are searched first, so they win when a key is in both lists.
    for (auto* list : { &requestCommands, &listeningCommands })
    {
        const auto found = std::find_if (list->begin(), list->end(), [key] (const Command& c) { return c.key == key; });
        if (found != list->end())
            return &*found;
    }
    return nullptr;
}

void CommandManager::recordCurrentException (const char* unknownText)
{
    try
    {
        // Needs to be called from within a catch block; elsewhere there is no current exception.
        // If reportException throws in turn, unknownText is recorded instead.
        reportException (std::current_exception());
    }
    catch (...)
    {
        reportError (unknownText);
    }
}

// Always leaves by an exception. Callers rely on that: enqueue uses command after its null test,
// and executeAndWait ends without a return.
void CommandManager::fail (const std::string& text)
{
    reportError (text);
    throw std::runtime_error (text);
}

void CommandManager::enqueue (const CommandRequest& request)
{
    const Command* const command = findCommand (request.code);
    if (command == nullptr)
        fail ("ERROR enqueuing: unknown command - " + std::to_string (request.code));
    registrationClosed.store (true);

    {
        const std::scoped_lock lock (queueMutex);
        if (stopping.load())
        {
            request.result->set (CommandState::Error); // shut down: nothing is sent any more
            return;
        }
        const size_t write = writeIndex.load();
        const size_t read = readIndex.load();

        if (write != read)
        {
            auto& tail = ring[(write + ringSize - 1) % ringSize];
            if (request.replaces (tail->request))
            {
                QueuedRequest merged { request, std::move (tail->replaced), {} };
                merged.replaced.push_back (tail->request.result);
                tail = std::move (merged);
                workEvent.signal();
                return;
            }
        }

        if ((write + 1) % ringSize == read)
        {
            request.result->set (CommandState::Error);
            fail ("ERROR enqueuing: request queue full - " + command->name);
        }

        ring[write] = QueuedRequest { request, {}, {} };
        writeIndex.store ((write + 1) % ringSize);
    }
    workEvent.signal();
}

std::shared_ptr<const Command> CommandManager::executeAndWait (const CommandRequest& request)
{
    const Command* const command = findCommand (request.code);
    const std::string name = command != nullptr ? command->name : std::string();
    // The thread that runs a request and the one that dispatches a message from the pedal would
    // wait for themselves.
    const auto self = std::this_thread::get_id();
    const bool ownThread = dispatchingThread.load() == self || runnerThread.load() == self || worker.get_id() == self;
    if (command != nullptr && ownThread)
        fail ("ERROR executing command : " + name + " - waited for on the command engine's own thread");

    // A caller that waits gets the data of its own run: its request is never replaced by a later one.
    CommandRequest own (request);
    own.noCoalesce = true;
    // Has to precede the run: finishRun copies the command only when a snapshot was asked for.
    own.result->requestSnapshot();
    if (! runHere (own))
        enqueue (own);

    const auto state = waitForResult (own);
    // A completed run without a snapshot also ends in fail, as there is no data to return.
    if (state == CommandState::Completed)
        if (auto snapshot = own.result->getSnapshot())
            return snapshot;

    fail ("ERROR executing command : " + name + " - " + commandStateText (state));
}

// Waits in two stages: first for the request's time-out from now, then, if the request has started
// by that time and can no longer be withdrawn, until the run itself must have ended.
CommandState CommandManager::waitForResult (const CommandRequest& request)
{
    auto& result = *request.result;
    const auto timeout = std::chrono::milliseconds (request.timeoutMs);
    if (const auto state = result.waitUntil (CommandResult::Clock::now() + timeout))
        return *state;

    if (result.withdraw())
        return CommandState::Timeout; // still queued: it will not run

    // Running: the worker ends the run within its time-out after sending (per exchange: after the
    // last matched reply), and then sets the result.
    const auto slack = timeout + std::chrono::milliseconds (timings.sendHandOffWaitMs + timings.resultGraceMs);
    auto runDeadline = result.startedAt().value_or (CommandResult::Clock::now()) + slack;
    // With a slack of 1500 ms and a start at 0, the first deadline is 1500. A reply matched at 400
    // moves it to 1900 when the time-out counts per exchange; with no newer reply by then, 400 +
    // 1500 is not later than 1900 and the result is Timeout.
    for (;;)
    {
        if (const auto state = result.waitUntil (runDeadline))
            return *state;
        const auto progress = request.timeoutPerExchange ? result.lastProgressAt() : std::nullopt;
        if (! progress.has_value() || *progress + slack <= runDeadline)
            return CommandState::Timeout;
        runDeadline = *progress + slack;
    }
}

size_t CommandManager::queuedRequestCount() const noexcept
{
    // Adding ringSize handles a write index that has wrapped: with a size of 8, write 1 and read 6
    // give (1 + 8 - 6) % 8 = 3.
    return (writeIndex.load() + ringSize - readIndex.load()) % ringSize;
}

void CommandManager::abortCurrent()
{
    // Polled rather than a timed lock, which ThreadSanitizer does not follow.
    std::unique_lock lock (runMutex, std::defer_lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timings.abortLockWaitMs);
    while (! lock.try_lock())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            debugLog ("Command Manager: aborting while a message from the pedal is still being handled");
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // Reached without runMutex when the deadline has passed. That is why current is atomic and
    // abort touches only the state and the completion signal.
    if (auto* command = current.load())
        command->abort();
}

bool CommandManager::isEmptyMessage (const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();
    if (size <= 0)
        return true;
    // A default juce::MidiMessage is not zero bytes long but an empty system-exclusive message of
    // two bytes, and that is what start and nextMessage return when there is nothing to send.
    return message.isSysEx() && size <= 2;
}

void CommandManager::execute (const juce::MidiMessage& message, bool async)
{
    const auto ticket = sender.post (message, async);
    if (! async && ticket != 0)
        sender.flush (ticket, timings.sendHandOffWaitMs);
}

void CommandManager::deliver (juce::MidiMessage& message)
{
    try
    {
        callFirst ([&message] (CommandDelegate*& delegate) { delegate->sendMidiMessage (message); });
    }
    catch (...)
    {
        // Recorded here, so that a failing delegate does not throw into the sender.
        recordCurrentException ("ERROR sending: unknown exception from the command delegate");
    }
}

void CommandManager::processQueue()
{
    juce::Thread::setCurrentThreadName ("Command Worker");
    while (! stopping.load())
    {
        // When wait returns true the loop starts over, so stopping is tested before a request is
        // taken. After a wait that returns false, takeNext may simply find nothing.
        if (queuedRequestCount() == 0 && workEvent.wait (timings.workerIdleWaitMs))
            continue;

        // Held from taking the request to the end of its run. Taken earlier, the request would be
        // missing from the count and runHere could overtake it.
        const std::scoped_lock runner (runnerMutex);
        if (auto item = takeNext())
            runHolding (*item);
    }
}

bool CommandManager::runHere (const CommandRequest& request)
{
    std::unique_lock runner (runnerMutex, std::try_to_lock);
    // Waiting requests go first: with anything queued, the caller's request has to line up behind
    // it.
    if (! runner.owns_lock() || stopping.load() || queuedRequestCount() != 0)
        return false;
    if (findCommand (request.code) == nullptr)
        return false; // enqueue reports it
    registrationClosed.store (true);

    QueuedRequest item { request, {}, {} };
    runHolding (item);
    return true;
}

void CommandManager::runHolding (QueuedRequest& item)
{
    const ThreadMark mark (runnerThread);
    try
    {
        run (item);
    }
    catch (...)
    {
        {
            const std::scoped_lock lock (runMutex);
            // The item belongs to the caller and is soon gone, so the pointers to it and to the
            // command are cleared before dispatch or abortCurrent can use them again.
            current.store (nullptr);
            currentItem = nullptr;
        }
        item.finish (CommandState::Error);
        recordCurrentException ("ERROR running a request: unknown exception");
    }
}

std::optional<CommandManager::QueuedRequest> CommandManager::takeNext()
{
    const std::scoped_lock lock (queueMutex);
    const size_t read = readIndex.load();
    if (read == writeIndex.load())
        return std::nullopt;

    auto item = std::move (ring[read]);
    // A moved-from optional still holds a value; without the reset the destructor would finish
    // this request a second time.
    ring[read].reset();
    readIndex.store ((read + 1) % ringSize);
    return item;
}

void CommandManager::run (QueuedRequest& item)
{
    const auto& request = item.request;
    if (! request.result->markStarted())
    {
        item.finish (CommandState::Timeout); // its caller has given up on it
        return;
    }

    Command* const command = findCommand (request.code);
    if (command == nullptr)
    {
        item.finish (CommandState::Error);
        return;
    }

    if (! sendCommand (*command, item))
    {
        item.finish (CommandState::Error);
        return;
    }
    command->waitForCompletion (request.timeoutMs, request.timeoutPerExchange);

    const std::scoped_lock lock (runMutex);
    if (currentItem == &item)
        finishRun (*command);
}

void CommandManager::finishRun (Command& command)
{
    // Called under runMutex. Emptying currentItem first makes a second call for the same run do
    // nothing.
    auto* const item = std::exchange (currentItem, nullptr);
    current.store (nullptr);
    if (item == nullptr)
        return;

    const auto state = command.state.load();
    std::shared_ptr<const Command> snapshot;
    // Copied before the lock is released, because the next start may clear the transfer fields.
    if (state == CommandState::Completed && item->request.result->wantsSnapshot())
        snapshot = command.snapshot();
    item->finish (state, std::move (snapshot));
}

bool CommandManager::sendCommand (Command& command, QueuedRequest& item)
{
    // Each message is posted under runMutex, so that no message that a reply makes the input thread
    // send can overtake it, and handed over after runMutex is released, so that a pedal that answers
    // at once finds the engine free.
    MessageSender::Ticket ticket = 0;
    {
        const std::scoped_lock lock (runMutex);
        // Under runMutex: either shutdown's abort finds this run, or this sees the shut-down.
        if (stopping.load())
            return false;
        current.store (&command);
        currentItem = &item;
        if (const auto first = command.start (item.request); ! isEmptyMessage (first))
            ticket = sender.post (first, false);
    }

    for (;;)
    {
        if (ticket != 0 && ! sender.flush (ticket, timings.sendHandOffWaitMs))
            reportError ("ERROR sending: command " + command.name + " - the port took longer than "
                         + std::to_string (timings.sendHandOffWaitMs) + " ms");

        const std::scoped_lock lock (runMutex);
        if (command.replyDriven)
            return true;
        bool isLast = false;
        const auto next = command.nextMessage (isLast); // past the last request a send-only command completes
        if (isEmptyMessage (next))
            return true;
        ticket = sender.post (next, false);
    }
}

void CommandManager::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // Clock messages stream in steadily, so they are dropped before runMutex is taken.
    if (message.getRawDataSize() > 0 && message.getRawData()[0] == midiClock)
        return;

    try
    {
        // A message that the reply calls for leaves from this thread, once the engine is free again,
        // unless another thread is handing messages over (the sender's thread then takes it).
        if (const auto next = dispatch (message); next != 0)
            sender.flush (next, 0);
    }
    catch (...)
    {
        recordCurrentException ("ERROR handling a message from the pedal: unknown exception");
    }
}

MessageSender::Ticket CommandManager::dispatch (const juce::MidiMessage& message)
{
    const std::scoped_lock lock (runMutex);
    const ThreadMark mark (dispatchingThread);
    // The handlers' broadcasts wait on their broadcasters' threads; those of a run's reply are
    // delivered before the run's result is set.
    QueuedBroadcastScope broadcasts;

    MessageSender::Ticket ticket = 0;
    std::string runningName;
    // The running command is asked first; a message it accepts is not offered to the listening
    // commands.
    if (auto* command = current.load())
    {
        runningName = command->name;
        bool done = false;
        if (command->processReply (message, done))
        {
            if (currentItem != nullptr)
            {
                // Merged before finishRun below, which hands the item its result.
                QueuedBroadcastScope::merge (currentItem->broadcasts, broadcasts.take());
                if (currentItem->request.timeoutPerExchange)
                    currentItem->request.result->markProgress();
            }
            if (! done && command->replyDriven)
            {
                bool isLast = false;
                if (const auto next = command->nextMessage (isLast); ! isEmptyMessage (next))
                {
                    ticket = sender.post (next, false);
                    // The last request has no reply to wait for, so the run ends once it is
                    // posted: with 3 requests and 2 replies, this happens on the second reply.
                    if (isLast && command->hasMoreToSend())
                        command->complete();
                }
            }
            // A run that this message ended is reported at once, without waiting for the worker.
            if (const auto state = command->state.load(); state == CommandState::Completed || state == CommandState::Error)
                finishRun (*command);
            return ticket;
        }
    }

    for (auto& listening : listeningCommands)
    {
        bool done = false;
        // The first listening command that accepts the message gets it, in order of registration.
        if (! listening.processReply (message, done))
            continue;
        if (listening.replyDriven)
        {
            bool isLast = false;
            if (const auto next = listening.nextMessage (isLast); ! isEmptyMessage (next))
                ticket = sender.post (next, false);
        }
        return ticket;
    }

    logUnmatched (message, runningName);
    return 0;
}

void CommandManager::logUnmatched (const juce::MidiMessage& message, const std::string& runningName) const
{
    if (message.isSysEx())
    {
        const int dataSize = message.getSysExDataSize();
        if (dataSize >= longSysExDataSize)
            debugLog ("Undefined sysEx MIDI message processing cmd <%s>: %d bytes", runningName.c_str(), dataSize);
        else
            debugLog ("Undefined sysEx MIDI message processing cmd <%s>: %s", runningName.c_str(),
                      message.getDescription().toRawUTF8());
        return;
    }

    const auto* raw = message.getRawData();
    // An empty message counts as status 0. The mask below removes the channel: 0xC5 & 0xF0 is
    // 0xC0, a program change.
    const int status = message.getRawDataSize() > 0 ? raw[0] : 0;
    debugLog ("Received undefined MIDI message: %s\n\tisProgramChange: %d, isMeta: %d, isController: %d",
              message.getDescription().toRawUTF8(), (status & 0xF0) == 0xC0 ? 1 : 0, status == 0xFF ? 1 : 0,
              (status & 0xF0) == 0xB0 ? 1 : 0);
}
