#pragma once

#include <functional>
#include <string>

// The one function every diagnostic of Tonvara goes through. The product discards the lines; a test
// can install a sink to read the lines a behaviour must log.
void debugLog (const char* format, ...)
#if defined(__GNUC__)
    __attribute__ ((format (printf, 1, 2)))
#endif
    ;

using DebugLogSink = std::function<void (const std::string& line)>;

// Installs a sink for formatted lines (an empty function restores the default, which discards them).
// Returns the sink that was installed before.
DebugLogSink setDebugLogSink (DebugLogSink sink);
