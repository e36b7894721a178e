/*
 * Performs one blocking GET into memory and gives up at the first check that fails. fetch
 * registers its stream with the caller's CancelToken, reads in chunks while watching deadline,
 * size and cancellation, and judges completeness at the end. Failed requests return a fresh
 * Result, so bytes already read are not handed out.
 */
#include "online/HttpGet.h"

#include "link/Constants.h"

namespace
{
    // Small enough that the deadline is looked at often even when the server sends slowly.
    constexpr size_t readChunkBytes = 8192;

    HttpGet::Result failure (std::string error, int statusCode = 0)
    {
        HttpGet::Result result;
        result.statusCode = statusCode;
        result.error = std::move (error);
        return result;
    }
}

void HttpGet::CancelToken::cancel()
{
    const std::scoped_lock lock (mutex);
    cancelled = true;
    // The stream is cancelled with the mutex held, so detach has to wait and fetch cannot destroy
    // the stream meanwhile.
    if (current != nullptr)
        current->cancel();
}

bool HttpGet::CancelToken::isCancelled() const
{
    const std::scoped_lock lock (mutex);
    return cancelled;
}

bool HttpGet::CancelToken::attach (juce::WebInputStream* stream)
{
    const std::scoped_lock lock (mutex);
    current = cancelled ? nullptr : stream;
    return ! cancelled;
}

void HttpGet::CancelToken::detach()
{
    const std::scoped_lock lock (mutex);
    current = nullptr;
}

HttpGet::Result HttpGet::fetch (const std::string& url, const Options& options)
{
    if (! isHttpAddress (url))
        return failure ("not an http(s) address: " + url);

    const auto started = juce::Time::getMillisecondCounter();
    // Unsigned subtraction stays right when the 32-bit counter wraps: started at 4294967290 and
    // now at 10 gives 16 ms.
    const auto elapsedMs = [started] { return static_cast<int64_t> (juce::Time::getMillisecondCounter() - started); };

    juce::WebInputStream stream (juce::URL (juce::String::fromUTF8 (url.c_str())), false);
    stream.withConnectionTimeout (options.timeoutMs).withNumRedirectsToFollow (options.maxRedirects);

    // Registered for the request's lifetime (released before the stream goes).
    struct Attachment
    {
        CancelToken* token;
        ~Attachment()
        {
            if (token != nullptr)
                token->detach();
        }
    };
    if (options.cancel != nullptr && ! options.cancel->attach (&stream))
        return failure ("cancelled: " + url);
    const Attachment attachment { options.cancel };
    const auto cancelled = [&options] { return options.cancel != nullptr && options.cancel->isCancelled(); };

    // A cancel can be what made connect fail, so the token is asked again to report the right
    // reason.
    if (! stream.connect (nullptr) || cancelled())
        return failure ((cancelled() ? "cancelled: " : "no answer from ") + url);

    const int status = stream.getStatusCode();
    if (status < 200 || status > 299)
        return failure ("HTTP status " + std::to_string (status) + " from " + url, status);

    const auto announced = stream.getTotalLength();
    // A negative length means unknown and must not reach the cast, where it would become huge; the
    // loop then enforces the limit.
    if (announced > 0 && static_cast<uint64_t> (announced) > options.maxBytes)
        return failure ("answer too large from " + url, status);

    Result result;
    result.statusCode = status;
    std::vector<char> chunk (readChunkBytes);
    while (! stream.isExhausted())
    {
        // The time runs from before the connection and is looked at only between reads, so a
        // blocked read can overrun it.
        if (elapsedMs() > options.deadlineMs)
            return failure ("time-out reading " + url, status);
        if (cancelled())
            return failure ("cancelled: " + url, status);

        const int read = stream.read (chunk.data(), static_cast<int> (chunk.size()));
        if (read <= 0)
            break;
        result.body.append (chunk.data(), static_cast<size_t> (read));
        // The body can exceed maxBytes by at most one chunk before it is refused here.
        if (result.body.getSize() > options.maxBytes)
            return failure ("answer too large from " + url, status);
    }

    if (stream.isError())
        return failure ("transfer failed or timed out: " + url, status);
    // With 1000 bytes announced, 900 received fail here; an unknown length skips the test.
    if (announced >= 0 && static_cast<uint64_t> (announced) != result.body.getSize())
        return failure ("short answer from " + url, status);
    if (result.body.isEmpty())
        return failure ("empty answer from " + url, status);

    result.ok = true;
    return result;
}
