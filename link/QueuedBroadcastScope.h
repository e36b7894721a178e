#pragma once

#include "link/BroadcastQueue.h"

#include <memory>
#include <vector>

// Marks a thread that must never run listener code, for the scope's lifetime: the MIDI input thread
// while it hands a message from the pedal to the reply handlers. Every ThreadSafeBroadcaster::call
// made on that thread meanwhile is queued on the broadcaster's own thread instead of running there,
// and the scope records where, so that its owner can act once those broadcasts have run (the
// command engine reports a run's result only then). Scopes nest.
class QueuedBroadcastScope
{
public:
    QueuedBroadcastScope();
    ~QueuedBroadcastScope();

    QueuedBroadcastScope (const QueuedBroadcastScope&) = delete;
    QueuedBroadcastScope& operator= (const QueuedBroadcastScope&) = delete;

    // The innermost scope on the calling thread; null when there is none.
    static QueuedBroadcastScope* current();

    // A broadcast was queued with the ticket; only the latest ticket of each queue is kept.
    void record (const std::shared_ptr<BroadcastQueue>& queue, BroadcastQueue::Ticket ticket);
    // The points recorded since the last take, then forgets them.
    std::vector<BroadcastQueue::Point> take();

    // Adds the points to `into`, keeping the latest ticket of each queue.
    static void merge (std::vector<BroadcastQueue::Point>& into, const std::vector<BroadcastQueue::Point>& points);

private:
    QueuedBroadcastScope* const previous;
    std::vector<BroadcastQueue::Point> points;
};
