#pragma once

#include "support/TestWaits.h"

#include <functional>

namespace testing_support
{
    // Runs the message loop of the calling (message) thread until the condition holds or the time-out
    // passes. Returns whether the condition held.
    bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = ampleWaitMs);
}
