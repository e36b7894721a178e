#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <mutex>
#include <string>

// One bounded GET request. Only http and https addresses are fetched; the answer counts only when it
// has a 2xx status, arrives whole (as long as the server announced) within the time-outs, is not
// empty and not larger than the limit.
class HttpGet
{
public:
    // Breaks off requests from another thread: cancel ends the request in progress at once (its
    // stream is cancelled), and requests made with the token afterwards fail without connecting.
    class CancelToken
    {
    public:
        void cancel();
        bool isCancelled() const;

    private:
        friend class HttpGet;
        bool attach (juce::WebInputStream* stream); // false when cancelled already
        void detach();

        mutable std::mutex mutex;
        juce::WebInputStream* current = nullptr; // guarded by mutex
        bool cancelled = false;                  // guarded by mutex
    };

    struct Options
    {
        int timeoutMs = 10000;     // no connection, or no data, for this long fails the request
        int deadlineMs = 300000;   // the longest a request may take in all
        int maxRedirects = 5;
        size_t maxBytes = size_t { 64 } << 20;
        CancelToken* cancel = nullptr; // breaks the request off from another thread; may be null
    };

    struct Result
    {
        bool ok = false;
        int statusCode = 0;        // 0 when no answer came
        juce::MemoryBlock body;    // empty unless ok
        std::string error;         // why it failed, for the diagnostic log
    };

    static Result fetch (const std::string& url, const Options& options);
};
