#pragma once

#include <mutex>

// Lets deliveries to a receiver through while open. close() waits for a delivery that runs on
// another thread, so once it returns the receiver is not called any more and may be destroyed. A
// delivery may close its own gate (the lock is recursive): that delivery then runs to its end.
class MidiDeliveryGate
{
public:
    void open()
    {
        const std::scoped_lock lock (mutex);
        isOpen = true;
    }

    void close()
    {
        const std::scoped_lock lock (mutex);
        isOpen = false;
    }

    // Runs the delivery when the gate is open; returns whether it ran.
    template <typename Delivery>
    bool deliver (Delivery&& delivery)
    {
        const std::scoped_lock lock (mutex);
        if (! isOpen)
            return false;
        delivery();
        return true;
    }

private:
    std::recursive_mutex mutex;
    bool isOpen = false;
};
