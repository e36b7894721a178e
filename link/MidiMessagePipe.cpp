#include "link/MidiMessagePipe.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#if defined(__linux__)
 #include <sys/prctl.h>
#endif

using Clock = std::chrono::steady_clock;

namespace
{
    // A timed wait wakes tens of microseconds late (more on a loaded machine): the pipe sleeps until
    // shortly before a message's due time and yields for the rest, so a line rate costs what its
    // bytes take and not a thread wake-up's lateness per message.
    constexpr std::chrono::microseconds spinBeforeDue { 100 };
}

struct MidiMessagePipe::State
{
    struct Item
    {
        juce::MidiMessage message;
        Clock::time_point due;
    };

    explicit State (Sink s) : sink (std::move (s)) {}

    const Sink sink;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Item> queue;
    Clock::time_point lineFreeAt {}; // when the last queued message has crossed the line
    uint32_t bytesPerSecond = 0;
    bool closed = false;
};

MidiMessagePipe::MidiMessagePipe (const std::string& threadName, Sink sink)
    : state (std::make_shared<State> (std::move (sink)))
{
    thread = std::thread ([s = state, threadName]
    {
        juce::Thread::setCurrentThreadName (threadName);
       #if defined(__linux__)
        // Wake at the due time of a message, not up to the default 50 us after it: at a line rate
        // every message waits for its due time once.
        prctl (PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
       #endif
        run (s);
    });
}

MidiMessagePipe::~MidiMessagePipe()
{
    close();
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach(); // the last owner let go inside a delivery: the thread ends by itself
    else
        thread.join();
}

void MidiMessagePipe::push (const juce::MidiMessage& message, int delayMs)
{
    {
        const std::scoped_lock lock (state->mutex);
        if (state->closed)
            return;

        const auto now = Clock::now();
        auto due = std::max (now + std::chrono::milliseconds (std::max (delayMs, 0)), state->lineFreeAt);
        if (state->bytesPerSecond > 0)
            due += std::chrono::microseconds (static_cast<int64_t> (message.getRawDataSize()) * 1000000
                                              / state->bytesPerSecond);
        state->lineFreeAt = due;
        state->queue.push_back ({ message, due });
    }
    state->wake.notify_one();
}

void MidiMessagePipe::setBytesPerSecond (uint32_t bytesPerSecond)
{
    const std::scoped_lock lock (state->mutex);
    state->bytesPerSecond = bytesPerSecond;
}

void MidiMessagePipe::close()
{
    {
        const std::scoped_lock lock (state->mutex);
        state->closed = true;
        state->queue.clear();
    }
    state->wake.notify_one();
}

size_t MidiMessagePipe::getPendingCount() const
{
    const std::scoped_lock lock (state->mutex);
    return state->queue.size();
}

void MidiMessagePipe::run (const std::shared_ptr<State>& state)
{
    std::unique_lock lock (state->mutex);
    for (;;)
    {
        if (state->closed)
            return;

        if (state->queue.empty())
        {
            state->wake.wait (lock);
            continue;
        }

        const auto due = state->queue.front().due;
        const auto now = Clock::now();
        if (now < due - spinBeforeDue)
        {
            state->wake.wait_until (lock, due - spinBeforeDue);
            continue;
        }
        if (now < due)
        {
            lock.unlock();
            while (Clock::now() < due)
                std::this_thread::yield();
            lock.lock();
            continue;
        }

        auto message = std::move (state->queue.front().message);
        state->queue.pop_front();
        lock.unlock();
        state->sink (message);
        lock.lock();
    }
}
