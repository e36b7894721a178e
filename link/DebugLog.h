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

// Calls work; an exception that leaves it is logged as "<context>: <what>" (or "<context>: unknown
// exception") and goes no further, so that the caller goes on. True when work returned normally.
bool callLoggingExceptions (const char* context, const std::function<void()>& work);
bool callLoggingExceptions (const std::string& context, const std::function<void()>& work);
// Inside a catch block: logs the exception being handled in the same form.
void debugLogCurrentException (const char* context);

using DebugLogSink = std::function<void (const std::string& line)>;

// Installs a sink for formatted lines (an empty function restores the default, which discards them).
// Returns the sink that was installed before.
DebugLogSink setDebugLogSink (DebugLogSink sink);
