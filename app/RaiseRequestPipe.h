#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// How a second start asks the copy that runs with the same settings folder to bring its window
// forward: a named pipe (FIFO) in that folder, read by the running copy from its message loop (no
// thread of its own, nothing done while idle). Only the holder of the folder's InstanceLock makes
// and reads it; a pipe left by a copy that was killed has no reader, so a request to it goes nowhere.
class RaiseRequestPipe
{
public:
    // The running copy: makes the pipe anew and calls onRequest on the message thread for each
    // request that arrives (requests close together may come as one).
    RaiseRequestPipe (const juce::File& pipe, std::function<void()> onRequest);
    ~RaiseRequestPipe(); // removes the pipe

    bool isListening() const { return descriptor >= 0; }

    // A second start: asks the copy listening on the pipe; false when none does.
    static bool ask (const juce::File& pipe);

    RaiseRequestPipe (const RaiseRequestPipe&) = delete;
    RaiseRequestPipe& operator= (const RaiseRequestPipe&) = delete;

private:
    void readRequests();

    juce::File path;
    std::function<void()> onRequest;
    int descriptor = -1;
};
