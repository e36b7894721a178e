/*
 * Hands work from another thread to the message thread and waits for it, or runs it directly when
 * already there.
 */
#include "app/MessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <memory>

bool callOnMessageThread (std::function<void()> function, int timeoutMs)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
        return false;

    if (messageManager->isThisTheMessageThread())
    {
        function();
        return true;
    }

    // The posted closure shares the event, so a late run after a time-out still signals a living
    // object.
    auto done = std::make_shared<juce::WaitableEvent> (true);
    const auto posted = juce::MessageManager::callAsync ([function = std::move (function), done]
                                                         {
                                                             function();
                                                             done->signal();
                                                         });
    return posted && done->wait (timeoutMs);
}
