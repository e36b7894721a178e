#pragma once

#include "online/HttpGet.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

// A handle on one download of the emulation data, which runs on the server connection's emulation
// thread. Dropping the handle neither waits for the download nor stops it; cancel breaks off the
// request in progress and skips the rest. The connection cancels what still runs when it goes.
class EmulationDownload
{
public:
    struct State
    {
        HttpGet::CancelToken cancel;
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<bool> result; // guarded by mutex; set once, when the download ended

        void finish (bool listRead);
    };

    EmulationDownload() = default; // no download
    explicit EmulationDownload (std::shared_ptr<State> state);

    bool valid() const { return state != nullptr; }
    // Whether a list was read, once the download ended within ms; nothing before that.
    std::optional<bool> waitFor (int ms) const;
    void cancel() const;

private:
    std::shared_ptr<State> state;
};
