/*
 * Alternates checks of the condition with 5 ms slices of message dispatch.
 */
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

namespace testing_support
{
    bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        while (! condition())
        {
            // A last look, as the condition may have come true since the check above.
            if (juce::Time::getMillisecondCounter() >= deadline)
                return condition();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }
}
