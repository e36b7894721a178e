/*
 * Stores a callback and lets JUCE's AsyncUpdater carry each request for it to the message thread;
 * flush takes the same path through handleAsyncUpdate without waiting for the message loop.
 */
#include "ui/PostedUpdate.h"

PostedUpdate::PostedUpdate (std::function<void()> onMessageThread)
    : update (std::move (onMessageThread))
{
}

PostedUpdate::~PostedUpdate()
{
    cancelPendingUpdate();
}

void PostedUpdate::post() noexcept
{
    triggerAsyncUpdate();
}

void PostedUpdate::cancel() noexcept
{
    cancelPendingUpdate();
}

bool PostedUpdate::flush()
{
    if (! isUpdatePending())
        return false;
    handleUpdateNowIfNeeded();
    return true;
}

void PostedUpdate::handleAsyncUpdate()
{
    // An empty function is accepted and makes the run do nothing.
    if (update)
        update();
}
