#pragma once

#include "library/PedalBinding.h"

#include <functional>
#include <string>

// Queues work on the device model's serial job queue, to run only while the binding still holds
// (the same pedal through the same connection); the message thread never waits for it. `done`, when
// given, is called on the job thread with true when the work ran and did not throw, false when the
// binding no longer held, the work threw or the job could not be queued (then at once, on the
// calling thread). Returns whether the job was queued.
bool queuePedalJob (const PedalBinding& binding, const std::string& name, std::function<void (TN&)> work,
                    std::function<void (bool)> done = {});
