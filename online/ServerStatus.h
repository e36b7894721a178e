#pragma once

#include <cstdint>

// The server connection's status. A failed download or processing step also throws the value
// Failed, which the job running the step catches before it falls back to the cache.
enum class ServerStatus : int32_t
{
    Initial = 0,      // nothing known yet
    Updating = 1,     // an online update is running
    Online = 2,       // the last online update finished
    NoConnection = 3, // the last probe failed
    Failed = 4        // a step of the online update failed; the cache was read instead
};
