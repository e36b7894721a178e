/*
 * Links the scopes of each thread into a chain through a thread-local head, while each scope
 * gathers its own points, one per queue.
 */
#include "link/QueuedBroadcastScope.h"

#include <algorithm>
#include <utility>

namespace
{
    thread_local QueuedBroadcastScope* innermost = nullptr;
}

QueuedBroadcastScope::QueuedBroadcastScope() : previous (innermost)
{
    innermost = this;
}

QueuedBroadcastScope::~QueuedBroadcastScope()
{
    // Hands the thread back to the enclosing scope, so nested scopes must end in reverse order on
    // the thread that made them.
    innermost = previous;
}

QueuedBroadcastScope* QueuedBroadcastScope::current()
{
    return innermost;
}

void QueuedBroadcastScope::record (const std::shared_ptr<BroadcastQueue>& queue, BroadcastQueue::Ticket ticket)
{
    merge (points, { { queue, ticket } });
}

std::vector<BroadcastQueue::Point> QueuedBroadcastScope::take()
{
    return std::exchange (points, {});
}

void QueuedBroadcastScope::merge (std::vector<BroadcastQueue::Point>& into, const std::vector<BroadcastQueue::Point>& added)
{
    for (const auto& point : added)
    {
        const auto found = std::find_if (into.begin(), into.end(), [&point] (const BroadcastQueue::Point& p) { return p.queue == point.queue; });
        // Tickets 3, 5 and 4 recorded for one queue leave a single point with 5.
        if (found == into.end())
            into.push_back (point);
        else
            found->ticket = std::max (found->ticket, point.ticket);
    }
}
