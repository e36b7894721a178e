#pragma once

#include "link/BroadcastQueue.h"
#include "link/DebugLog.h"
#include "link/QueuedBroadcastScope.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A listener list that any thread may change and broadcast to. T is a pointer to a listener
// interface; listeners are compared by pointer value. Owners derive from it.
//
// The mutex is held only while the list is read or changed, never while a listener runs, so a
// listener may add or remove listeners (itself included) from inside a broadcast. A listener that
// has left is not called afterwards: a broadcast skips listeners that left after it copied the list,
// and removeListener waits, however long it takes, until calls to the leaving listener that run on
// other threads have returned (a component may therefore leave in its destructor). That wait ends
// because listeners never block their caller on another thread: one that needs the message thread
// posts its work there. A listener that waited for the message thread while the message thread
// removed it would wait for itself.
//
// Asynchronous broadcasts run one after another, in the order they were made, on one thread of the
// broadcaster's own; that thread is stopped and joined when the broadcaster is destroyed, and
// broadcasts still waiting then are dropped. A broadcaster is not destroyed from inside one of its
// own broadcasts.
//
// On a thread that must never run listener code (inside a QueuedBroadcastScope: the MIDI input
// thread while it handles a message from the pedal), call queues its broadcast as callAsync does,
// so no listener can hold that thread up.
template <typename T>
class ThreadSafeBroadcaster
{
public:
    using Broadcast = std::function<void (T&)>;

    // How often removeListener writes to the log while it still waits for a call to the leaving
    // listener on another thread.
    static constexpr int leaveLogIntervalMs = 5000;

    ThreadSafeBroadcaster() = default;
    ThreadSafeBroadcaster (const ThreadSafeBroadcaster&) = delete;
    ThreadSafeBroadcaster& operator= (const ThreadSafeBroadcaster&) = delete;

    virtual ~ThreadSafeBroadcaster() { stopAsyncBroadcasts(); }

    // False, changing nothing, when the listener is registered already.
    virtual bool addListener (T listener)
    {
        const std::scoped_lock lock (mutex);
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            return false;
        listeners.push_back (listener);
        return true;
    }

    // False when the listener is not registered. Returns once no other thread is inside a call to it.
    virtual bool removeListener (T listener)
    {
        std::unique_lock lock (mutex);
        const auto found = std::find (listeners.begin(), listeners.end(), listener);
        if (found == listeners.end())
            return false;
        listeners.erase (found);

        const auto self = std::this_thread::get_id();
        const auto idle = [this, listener, self]
        {
            return std::none_of (activeCalls.begin(), activeCalls.end(), [listener, self] (const ActiveCall& call)
                                 { return call.listener == listener && call.thread != self; });
        };
        while (! callEnded.wait_for (lock, std::chrono::milliseconds (leaveLogIntervalMs), idle))
            debugLog ("A leaving listener still waits for a call to it that runs on another thread");
        return true;
    }

    // Calls f for each listener in registration order, on the calling thread. Nothing happens while
    // disabled. An empty f throws std::bad_function_call when a listener is registered; an exception
    // of a listener leaves at once and the listeners after it are not called. Inside a
    // QueuedBroadcastScope the broadcast is queued as with callAsync (f is copied: what it captures
    // must then be captured by value) and the scope records it.
    void call (const Broadcast& f)
    {
        if (! enabled.load())
            return;

        std::vector<T> copy;
        {
            const std::scoped_lock lock (mutex);
            copy = listeners;
        }
        if (copy.empty())
            return;
        if (! f)
            throw std::bad_function_call();

        if (auto* scope = QueuedBroadcastScope::current())
        {
            if (const auto ticket = queueBroadcast (f))
                scope->record (asyncQueue, ticket);
            return;
        }

        for (auto& listener : copy)
            if (const ActiveCallScope scope (*this, listener); scope.registered)
                f (listener);
    }

    // Runs call (f) on the broadcaster's broadcast thread and returns at once. What f captures must
    // be captured by value. Nothing happens while disabled. An exception of a listener ends that
    // broadcast only; it is logged.
    void callAsync (Broadcast f)
    {
        if (enabled.load())
            queueBroadcast (std::move (f));
    }

    // While false, call and callAsync do nothing; the list still accepts changes.
    std::atomic<bool> enabled { true };

protected:
    // Calls f for the first registered listener only; false when there is none or while disabled.
    // Used where one listener stands for the whole list.
    bool callFirst (const Broadcast& f)
    {
        if (! enabled.load())
            return false;

        T first {};
        {
            const std::scoped_lock lock (mutex);
            if (listeners.empty())
                return false;
            first = listeners.front();
        }
        const ActiveCallScope scope (*this, first);
        if (! scope.registered)
            return false;
        f (first);
        return true;
    }

    // Drops the asynchronous broadcasts that have not started and waits for the running one. An
    // owner whose broadcasts reach into its own members calls this first in its destructor.
    void stopAsyncBroadcasts() { asyncQueue->stop(); }

private:
    struct ActiveCall
    {
        T listener;
        std::thread::id thread;
    };

    // Marks a call to a listener as running for its lifetime, provided the listener is still
    // registered when the call begins.
    struct ActiveCallScope
    {
        ActiveCallScope (ThreadSafeBroadcaster& owner_, T listener_) : owner (owner_), listener (listener_)
        {
            const std::scoped_lock lock (owner.mutex);
            registered = std::find (owner.listeners.begin(), owner.listeners.end(), listener) != owner.listeners.end();
            if (registered)
                owner.activeCalls.push_back ({ listener, std::this_thread::get_id() });
        }

        ~ActiveCallScope()
        {
            if (! registered)
                return;
            {
                const std::scoped_lock lock (owner.mutex);
                const auto self = std::this_thread::get_id();
                const auto found = std::find_if (owner.activeCalls.begin(), owner.activeCalls.end(),
                                                 [this, self] (const ActiveCall& call)
                                                 { return call.listener == listener && call.thread == self; });
                if (found != owner.activeCalls.end())
                    owner.activeCalls.erase (found);
            }
            owner.callEnded.notify_all();
        }

        ActiveCallScope (const ActiveCallScope&) = delete;
        ActiveCallScope& operator= (const ActiveCallScope&) = delete;

        ThreadSafeBroadcaster& owner;
        T listener;
        bool registered = false;
    };

    BroadcastQueue::Ticket queueBroadcast (Broadcast f)
    {
        return asyncQueue->push ([this, f = std::move (f)] { call (f); });
    }

protected:
    std::mutex mutex;
    std::vector<T> listeners;

private:
    std::vector<ActiveCall> activeCalls; // guarded by mutex
    std::condition_variable callEnded;

    // Shared with the scopes that recorded a broadcast of it, which may outlive the broadcaster.
    const std::shared_ptr<BroadcastQueue> asyncQueue = std::make_shared<BroadcastQueue>();
};
