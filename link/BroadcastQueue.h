#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Broadcasts that run one after another, in the order they were pushed, on one thread of the
// queue's own (started with the first push), and work that waits for a broadcast to have run.
// What a broadcast throws is logged; the broadcasts after it go on.
class BroadcastQueue
{
public:
    using Ticket = uint64_t;

    explicit BroadcastQueue (std::string threadName = "Broadcast");
    ~BroadcastQueue(); // stop()

    BroadcastQueue (const BroadcastQueue&) = delete;
    BroadcastQueue& operator= (const BroadcastQueue&) = delete;

    // The broadcast's ticket; 0, running nothing, once stopped.
    Ticket push (std::function<void()> broadcast);
    // Runs `then` once the broadcast with the ticket, and every one before it, has run or been
    // dropped: at once on the calling thread when that is so already, else on the queue's thread
    // right after that broadcast (or in stop()).
    void whenDelivered (Ticket ticket, std::function<void()> then);
    // Drops the broadcasts that have not started, waits for the running one, then runs the work
    // still waiting for any of them. Later pushes run nothing; later whenDelivered runs at once.
    void stop();

    // A queue and a ticket of it.
    struct Point
    {
        std::shared_ptr<BroadcastQueue> queue;
        Ticket ticket = 0;
    };
    // Runs `then` once every point has been delivered (at once when none is left to wait for).
    static void whenAllDelivered (std::vector<Point> points, std::function<void()> then);

private:
    void run();
    // Takes the waiting work that the tickets delivered so far release. Under mutex.
    std::vector<std::function<void()>> takeReleased();

    const std::string threadName;
    std::mutex mutex;
    std::condition_variable work;
    std::deque<std::pair<Ticket, std::function<void()>>> queue; // guarded by mutex
    std::vector<std::pair<Ticket, std::function<void()>>> waiting; // guarded by mutex
    Ticket pushed = 0;    // guarded by mutex
    Ticket delivered = 0; // guarded by mutex: every ticket up to this one has run or was dropped
    bool stopping = false; // guarded by mutex
    std::thread thread;
};
