/*
 * Locks one process-wide mutex and returns the ownership, so the caller must keep the result for
 * as long as it needs protection.
 */
#include "link/LocalTimeLock.h"

std::unique_lock<std::mutex> lockLocalTime()
{
    static std::mutex localTimeMutex;
    return std::unique_lock<std::mutex> (localTimeMutex);
}
