/*
 * Holds one object in a function-local static, so it is built on the first request and can be
 * destroyed at a chosen moment instead of at static destruction.
 */
#include "app/AppCommandManager.h"

namespace
{
    std::unique_ptr<juce::ApplicationCommandManager>& commandManagerHolder()
    {
        static std::unique_ptr<juce::ApplicationCommandManager> holder;
        return holder;
    }
}

juce::ApplicationCommandManager& getCommandManager()
{
    auto& holder = commandManagerHolder();
    if (holder == nullptr)
        holder = std::make_unique<juce::ApplicationCommandManager>();
    return *holder;
}

void releaseCommandManager()
{
    // References handed out earlier dangle from here on; with an empty holder this does nothing.
    commandManagerHolder().reset();
}
