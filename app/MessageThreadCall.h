#pragma once

#include <functional>

// How long a worker thread waits for the message thread to run a notification's component work.
// Bounded, so a worker is never stuck behind a message thread that is itself waiting (for example
// for that worker to end at shut-down).
inline constexpr int messageThreadCallTimeoutMs = 2000;

// Runs the function on the message thread: at once when called there, otherwise posted and waited
// for at most timeoutMs. Returns whether it ran; on a time-out it may still run later, so it must
// not refer to anything of the caller's stack.
bool callOnMessageThread (std::function<void()> function, int timeoutMs = messageThreadCallTimeoutMs);
