#pragma once

#include "link/Command.h"
#include "link/CommandDelegate.h"
#include "link/BroadcastQueue.h"
#include "link/CommandRequest.h"
#include "link/ErrorReporter.h"
#include "link/LinkTimings.h"
#include "link/MessageSender.h"
#include "link/ThreadSafeBroadcaster.h"
#include "link/WaitableEvent.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The transaction engine between the device model and the pedal. It holds the registered commands,
// queues requests in a fixed ring and runs one command at a time on its worker thread: it starts the
// command, hands its messages to the first command delegate, waits for the command to complete
// within the request's time-out and reports how the run ended. Every message from the pedal is
// offered to the command in progress first, then to the listening commands in registration order.
//
// All outgoing messages leave through one sender in the order the engine decides them. A later
// queued request replaces the one directly before it only when both change the same thing (see
// CommandRequest::replaces); the replaced request then ends as its replacement does. The thread
// that runs a request and the MIDI input thread never use a command at the same time.
//
// A caller that waits for its request while nothing is queued or running runs it on its own thread
// (its first message leaves from there, without waking the worker); otherwise the worker runs it.
//
// Reply handlers never run listener code on the MIDI input thread: the broadcasts they make there
// are queued on each broadcaster's own thread (QueuedBroadcastScope), and a run's result is set only
// once the broadcasts its replies made have run, so a caller whose wait has returned has both the
// reply's state and its notifications.
class CommandManager : public ErrorReporter,
                       public juce::MidiInputCallback,
                       public ThreadSafeBroadcaster<CommandDelegate*>
{
public:
    static constexpr size_t ringSize = 256; // so at most 255 requests are queued at a time

    explicit CommandManager (LinkTimings timings = {});
    // Shuts the engine down (see shutdown) and joins the worker.
    ~CommandManager() override;

    CommandManager (const CommandManager&) = delete;
    CommandManager& operator= (const CommandManager&) = delete;

    // Registers a copy. Commands are registered before the first request is queued; later
    // registration throws std::logic_error.
    void addRequestCommand (const Command& command);
    void addListeningCommand (const Command& command);
    // The registered command with the key (request commands first); null when there is none.
    Command* findCommand (uint64_t key);
    const std::vector<Command>& getRequestCommands() const noexcept { return requestCommands; }
    const std::vector<Command>& getListeningCommands() const noexcept { return listeningCommands; }

    // Queues a copy of the request. Throws std::runtime_error (recorded in the error list) for an
    // unknown command and when the queue is full; the request's result is then Error.
    void enqueue (const CommandRequest& request);
    // Queues the request (or runs it on the calling thread when nothing else is queued or running),
    // waits for its run and returns the command as that run left it (a snapshot of its own). Throws
    // "ERROR executing command : <name> - <state>" unless the run completed.
    std::shared_ptr<const Command> executeAndWait (const CommandRequest& request);
    // Waits for the result of a queued request: until timeoutMs after the call while the request is
    // still queued (it is then withdrawn and will not run), or until its run has ended once it has
    // begun. Timeout when no result came.
    CommandState waitForResult (const CommandRequest& request);
    // Requests queued and not yet taken by the worker.
    size_t queuedRequestCount() const noexcept;
    // Ends the run in progress with Error at once; nothing when none runs.
    void abortCurrent();
    // Ends the engine's work for good, without waiting for the pedal (the device shuts down, no reply
    // can come any more): the run in progress and the queued requests end with Error at once, and so
    // does every request made afterwards, unsent. The worker stops.
    void shutdown();

    // Called on the MIDI input thread for every message from the pedal.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    // Hands a message to the first delegate through the sender: waiting until it is handed over, or
    // with async returning at once.
    void execute (const juce::MidiMessage& message, bool async);

    const LinkTimings& getTimings() const noexcept { return timings; }

    // A message of no content: a system-exclusive message with nothing between F0 and F7, or no bytes.
    static bool isEmptyMessage (const juce::MidiMessage& message);

private:
    struct QueuedRequest
    {
        CommandRequest request;
        // Results of earlier requests that this one replaced; they end as it does.
        std::vector<std::shared_ptr<CommandResult>> replaced;
        // The broadcasts that the replies of its run queued; its result waits for them.
        std::vector<BroadcastQueue::Point> broadcasts;

        // Sets the results, once the run's broadcasts have run.
        void finish (CommandState state, std::shared_ptr<const Command> snapshot = {}) const
        {
            BroadcastQueue::whenAllDelivered (broadcasts, [result = request.result, replaced = replaced, state,
                                                           snapshot = std::move (snapshot)]
            {
                result->set (state, snapshot);
                for (const auto& other : replaced)
                    other->set (state);
            });
        }
    };

    void processQueue();
    std::optional<QueuedRequest> takeNext();
    // Runs the request on the calling thread when nothing is queued or running; false otherwise.
    bool runHere (const CommandRequest& request);
    // Runs the item and records how it ended, also when it threw. Hold runnerMutex.
    void runHolding (QueuedRequest& item);
    void run (QueuedRequest& item);
    // Starts the run and hands its messages over; false, starting nothing, once shut down.
    bool sendCommand (Command& command, QueuedRequest& item);
    // Records how the run in progress ended and stops offering it messages; once per run. Called
    // with runMutex held, by the worker after its wait or by the input thread as soon as a message
    // has ended the run.
    void finishRun (Command& command);
    void deliver (juce::MidiMessage& message);
    // Hands the message to the command in progress or a listening command; the ticket of a
    // message that the reply calls for (0: none), posted and not handed over yet.
    MessageSender::Ticket dispatch (const juce::MidiMessage& message);
    void logUnmatched (const juce::MidiMessage& message, const std::string& runningName) const;
    void addCommand (std::vector<Command>& list, const Command& command);
    [[noreturn]] void fail (const std::string& text);
    // Records the exception being handled; one that is no std::exception as unknownText.
    void recordCurrentException (const char* unknownText);

    const LinkTimings timings;

    // The ring; producers and the worker take queueMutex for a slot, the indexes are read without it.
    mutable std::mutex queueMutex;
    std::array<std::optional<QueuedRequest>, ringSize> ring;
    std::atomic<size_t> writeIndex { 0 };
    std::atomic<size_t> readIndex { 0 };
    WaitableEvent workEvent;
    std::atomic<bool> stopping { false };

    std::vector<Command> requestCommands;
    std::vector<Command> listeningCommands;
    std::atomic<bool> registrationClosed { false };

    // Held by the worker while it starts, builds or ends a run, and by the input thread while it
    // dispatches a message; recursive so that a reply handler may call abortCurrent.
    std::recursive_mutex runMutex;
    std::atomic<Command*> current { nullptr };
    QueuedRequest* currentItem = nullptr; // guarded by runMutex; null once the run's result is recorded
    std::atomic<std::thread::id> dispatchingThread {};

    // Held by the thread that takes a request and runs it: the worker, or a caller that runs its own.
    std::mutex runnerMutex;
    std::atomic<std::thread::id> runnerThread {};

    MessageSender sender;
    std::thread worker;
};
