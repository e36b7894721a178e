#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// The hop of a notification from the pedal's, the server's or a job's thread to the message
// thread: post() never blocks and never drops a change; posts that arrive before the update has run
// coalesce into one run, which reads the model again (through locked copies) on the message thread.
// Destroy it on the message thread, after its notifier can no longer post (the owner has left the
// listener list); a pending run is then withdrawn.
class PostedUpdate final : private juce::AsyncUpdater
{
public:
    explicit PostedUpdate (std::function<void()> onMessageThread);
    ~PostedUpdate() override;

    // Any thread.
    void post() noexcept;
    // Withdraws a posted run that has not started.
    void cancel() noexcept;
    // Message thread: runs a posted update now; false when none was posted (tests).
    bool flush();
    bool isPosted() const noexcept { return isUpdatePending(); }

private:
    void handleAsyncUpdate() override;

    const std::function<void()> update;

    JUCE_DECLARE_NON_COPYABLE (PostedUpdate)
};
