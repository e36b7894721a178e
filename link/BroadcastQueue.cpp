/*
 * Runs pushed functions one at a time, in push order, on a thread of its own, and numbers them
 * with rising tickets. The thread advances `delivered` after each one, and takeReleased then hands
 * over the callbacks whose ticket has been reached. Callbacks run with the mutex released, so they
 * may push or wait again.
 */
#include "link/BroadcastQueue.h"

#include "link/DebugLog.h"

#include <juce_core/juce_core.h>

BroadcastQueue::BroadcastQueue (std::string name) : threadName (std::move (name)) {}

BroadcastQueue::~BroadcastQueue()
{
    stop();
}

BroadcastQueue::Ticket BroadcastQueue::push (std::function<void()> broadcast)
{
    Ticket ticket = 0;
    {
        const std::scoped_lock lock (mutex);
        if (stopping)
            return 0;
        // The thread starts with the first push; its run waits for the mutex held here, by which
        // time the entry is queued.
        if (! thread.joinable())
            thread = std::thread ([this] { run(); });
        ticket = ++pushed;
        queue.emplace_back (ticket, std::move (broadcast));
    }
    work.notify_one();
    return ticket;
}

void BroadcastQueue::whenDelivered (Ticket ticket, std::function<void()> then)
{
    {
        // Checking and registering under one lock leaves no gap in which the ticket could be
        // delivered unnoticed. A ticket already reached runs the callback on the calling thread.
        const std::scoped_lock lock (mutex);
        if (! stopping && ticket > delivered)
        {
            waiting.emplace_back (ticket, std::move (then));
            return;
        }
    }
    then();
}

void BroadcastQueue::whenAllDelivered (std::vector<Point> points, std::function<void()> then)
{
    if (points.empty())
    {
        then();
        return;
    }
    // Waits for one point at a time, from the back; the order does not matter, as points already
    // reached pass at once.
    auto last = std::move (points.back());
    points.pop_back();
    last.queue->whenDelivered (last.ticket, [rest = std::move (points), then = std::move (then)]() mutable
                               { whenAllDelivered (std::move (rest), std::move (then)); });
}

// The caller must hold the mutex. Once stopping is set, every waiting callback is released
// whatever its ticket.
std::vector<std::function<void()>> BroadcastQueue::takeReleased()
{
    std::vector<std::function<void()>> released;
    for (auto it = waiting.begin(); it != waiting.end();)
    {
        if (stopping || it->first <= delivered)
        {
            released.push_back (std::move (it->second));
            it = waiting.erase (it);
        }
        else
        {
            ++it;
        }
    }
    return released;
}

void BroadcastQueue::stop()
{
    {
        const std::scoped_lock lock (mutex);
        stopping = true;
        // Broadcasts not yet begun are dropped.
        queue.clear();
    }
    work.notify_all();

    // A repeated stop, such as the destructor's, finds the thread no longer joinable and skips
    // this.
    if (thread.joinable())
    {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // stopped from inside one of its broadcasts: the thread ends by itself
        else
            thread.join();
    }

    std::vector<std::function<void()>> released;
    {
        const std::scoped_lock lock (mutex);
        // Dropped broadcasts count as delivered, so nobody waits for them.
        delivered = pushed;
        released = takeReleased();
    }
    for (auto& then : released)
        callLoggingExceptions ("Exception after a broadcast", then);
}

void BroadcastQueue::run()
{
    juce::Thread::setCurrentThreadName (threadName);
    std::unique_lock lock (mutex);
    for (;;)
    {
        work.wait (lock, [this] { return stopping || ! queue.empty(); });
        if (stopping)
            return;

        auto [ticket, broadcast] = std::move (queue.front());
        queue.pop_front();
        // Holding the lock during the broadcast would deadlock one that pushes to this queue.
        lock.unlock();
        callLoggingExceptions ("Exception in asynchronous broadcast", broadcast);
        lock.lock();

        delivered = ticket;
        auto released = takeReleased();
        if (released.empty())
            continue;
        lock.unlock();
        for (auto& then : released)
            callLoggingExceptions ("Exception after a broadcast", then);
        lock.lock();
    }
}
