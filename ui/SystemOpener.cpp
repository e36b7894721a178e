/*
 * Starts one xdg-open process per request and holds its handle until a later call finds that it
 * has ended.
 */
#include "ui/SystemOpener.h"

#include "link/DebugLog.h"

bool SystemOpener::open (const juce::String& fileOrUrl)
{
    std::erase_if (running, [] (const auto& process) { return ! process->isRunning(); });

    auto process = std::make_unique<juce::ChildProcess>();
    // The address is a single array element, so spaces do not split it into several arguments.
    if (! process->start (juce::StringArray { "xdg-open", fileOrUrl }, 0))
    {
        debugLog ("Unable to open %s\n", fileOrUrl.toRawUTF8());
        return false;
    }
    running.push_back (std::move (process));
    // True says only that the opener was started, not that the document was shown.
    return true;
}
