/*
 * Formats printf-style lines and hands them to one process-wide sink, if one is installed. The
 * exception helpers build on that: callLoggingExceptions runs the work and, from its catch block,
 * has debugLogCurrentException rethrow to learn the text. The mutex guards the stored sink but is
 * not held while a sink runs, so several threads may be inside it at once.
 */
#include "link/DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

namespace
{
    std::mutex sinkMutex;
    DebugLogSink& currentSink()
    {
        static DebugLogSink sink;
        return sink;
    }
}

void debugLog (const char* format, ...)
{
    DebugLogSink sink;
    {
        const std::scoped_lock lock (sinkMutex);
        // Calling a copy outside the lock lets a sink log or replace the sink itself without
        // deadlock.
        sink = currentSink();
    }

    if (sink == nullptr || format == nullptr)
        return; // the product keeps no log: nothing is formatted

    va_list args;
    va_start (args, format);
    // The sizing pass consumes its argument list, so the second pass needs one of its own.
    va_list sizing;
    va_copy (sizing, args);
    const int length = std::vsnprintf (nullptr, 0, format, sizing);
    va_end (sizing);

    std::string line;
    // An empty or failed format skips the buffer, and the sink still receives an empty line.
    if (length > 0)
    {
        std::vector<char> buffer (static_cast<size_t> (length) + 1);
        std::vsnprintf (buffer.data(), buffer.size(), format, args);
        line.assign (buffer.data(), static_cast<size_t> (length));
    }
    va_end (args);

    sink (line);
}

DebugLogSink setDebugLogSink (DebugLogSink sink)
{
    const std::scoped_lock lock (sinkMutex);
    auto previous = std::move (currentSink());
    currentSink() = std::move (sink);
    return previous;
}

void debugLogCurrentException (const char* context)
{
    try
    {
        // A bare throw outside exception handling would end the program.
        throw;
    }
    catch (const std::exception& e)
    {
        debugLog ("%s: %s", context, e.what());
    }
    catch (...)
    {
        debugLog ("%s: unknown exception", context);
    }
}

bool callLoggingExceptions (const char* context, const std::function<void()>& work)
{
    try
    {
        work();
        return true;
    }
    catch (...)
    {
        debugLogCurrentException (context);
        return false;
    }
}

bool callLoggingExceptions (const std::string& context, const std::function<void()>& work)
{
    return callLoggingExceptions (context.c_str(), work);
}
