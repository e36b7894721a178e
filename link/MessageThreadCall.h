#pragma once

#include <functional>

enum class MessageThreadCallResult
{
    done,
    timedOut,
    cancelled
};

// Runs the work on the message thread and waits for it: at most timeoutMs, and only while
// cancelled() (when given; asked every few milliseconds) is false. The work runs directly when the
// caller is the message thread or no message manager exists. When the wait ends without the work
// having started, the work is withdrawn and never runs later; work that has started is waited for.
// An exception of the work reaches the caller.
MessageThreadCallResult callOnMessageThread (const std::function<void()>& work, int timeoutMs,
                                             const std::function<bool()>& cancelled = {});
