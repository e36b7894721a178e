#pragma once

#include "link/DebugLog.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support
{
    // Collects the debug log's lines, from every thread, for as long as it lives; restores the sink
    // that was installed before. A thread that is still inside the sink when the capture goes keeps
    // the lines alive until it returns.
    class LogCapture
    {
    public:
        LogCapture()
        {
            previous = setDebugLogSink ([shared = state] (const std::string& line)
            {
                const std::scoped_lock lock (shared->mutex);
                shared->lines.push_back (line);
            });
        }

        ~LogCapture() { setDebugLogSink (previous); }

        LogCapture (const LogCapture&) = delete;
        LogCapture& operator= (const LogCapture&) = delete;

        std::vector<std::string> getLines() const
        {
            const std::scoped_lock lock (state->mutex);
            return state->lines;
        }

        // Whether a line begins with the text.
        bool contains (const std::string& start) const
        {
            const std::scoped_lock lock (state->mutex);
            return std::any_of (state->lines.begin(), state->lines.end(),
                                [&start] (const std::string& line) { return line.rfind (start, 0) == 0; });
        }

        void clear()
        {
            const std::scoped_lock lock (state->mutex);
            state->lines.clear();
        }

    private:
        struct State
        {
            std::mutex mutex;
            std::vector<std::string> lines;
        };

        const std::shared_ptr<State> state = std::make_shared<State>();
        DebugLogSink previous;
    };
}
