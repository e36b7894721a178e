#pragma once

#include "link/CommandState.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class Command;

// The channel through which a queued request reports how it ended. Every copy of a request shares
// one. The first result set is the result; later ones are ignored.
//
// It also records the request's way through the queue: the worker marks it started when it takes
// it, and a caller that has given up withdraws it, so that a request nobody waits for any more is
// not run late. A caller that wants the data of its own run asks for a snapshot of the command.
class CommandResult
{
public:
    using Clock = std::chrono::steady_clock;

    CommandResult() = default;
    CommandResult (const CommandResult&) = delete;
    CommandResult& operator= (const CommandResult&) = delete;

    // False when a result was set already.
    bool set (CommandState state, std::shared_ptr<const Command> snapshot = {});
    std::optional<CommandState> get() const;
    // The result, once set before the deadline; empty otherwise.
    std::optional<CommandState> waitUntil (Clock::time_point deadline) const;
    // The command as the run of this request left it (when a snapshot was asked for and the run completed).
    std::shared_ptr<const Command> getSnapshot() const;

    // Worker: the request is about to run. False when it was withdrawn.
    bool markStarted();
    // Caller: the request is not to run any more. False when it has started already.
    bool withdraw();
    // When the run began; empty while it has not.
    std::optional<Clock::time_point> startedAt() const;
    // Engine: a reply of the run matched. Caller: when that last happened; empty while none has.
    void markProgress();
    std::optional<Clock::time_point> lastProgressAt() const;

    void requestSnapshot();
    bool wantsSnapshot() const;

private:
    enum class Phase { Queued, Started, Withdrawn };

    mutable std::mutex mutex;
    mutable std::condition_variable condition;
    std::optional<CommandState> state;
    std::shared_ptr<const Command> snapshot;
    Phase phase = Phase::Queued;
    Clock::time_point startTime;
    std::optional<Clock::time_point> progressTime;
    bool snapshotWanted = false;
};
