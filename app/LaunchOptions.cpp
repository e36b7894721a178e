/*
 * Builds a LaunchOptions value in one pass over the command line's tokens, starting from the
 * defaults in the struct. An argument that matches no option is skipped silently.
 */
#include "app/LaunchOptions.h"

#include "link/DebugLog.h"

namespace
{
    // The match is exact and case-sensitive. An unknown name gives nullopt, which also clears a
    // page set by an earlier argument.
    std::optional<LaunchOptions::Page> pageNamed (const juce::String& name)
    {
        using Page = LaunchOptions::Page;
        for (const auto& [text, page] : { std::pair { "effect", Page::effect }, std::pair { "patch", Page::patch },
                                          std::pair { "editor", Page::editor }, std::pair { "news", Page::news } })
            if (name == text)
                return page;
        debugLog ("Unknown page: %s\n", name.toRawUTF8());
        return std::nullopt;
    }
}

LaunchOptions LaunchOptions::parse (const juce::String& commandLine)
{
    LaunchOptions options;
    // Quoted tokens stay whole, so an argument quoted from end to end may contain spaces.
    auto arguments = juce::StringArray::fromTokens (commandLine, true);
    for (auto argument : arguments)
    {
        argument = argument.unquoted();
        // Everything after the first "=" ("news" for "--page=news"), or empty when there is none.
        const auto value = argument.fromFirstOccurrenceOf ("=", false, false);
        if (argument == "--simulated-pedal")
            options.simulatedPedal = true;
        else if (argument.startsWith ("--simulated-pedal="))
        {
            // Set before the value is checked, so an unknown name still selects a simulated pedal
            // and leaves the model unchanged.
            options.simulatedPedal = true;
            if (value == "tmx4")
                options.simulatedModel = SimulatedPedal::Model::tmx4;
            else if (value != "rseries")
                ::debugLog ("Unknown simulated pedal: %s\n", value.toRawUTF8());
        }
        else if (argument == "--newer-versions")
            options.newerVersions = true;
        else if (argument.startsWith ("--page="))
            options.page = pageNamed (value);
        else if (argument == "--debug-log")
            options.debugLog = true;
        else if (argument.startsWith ("--screenshot="))
            options.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (argument.startsWith ("--rig-report="))
            options.rigReport = juce::File::getCurrentWorkingDirectory().getChildFile (value);
    }
    return options;
}
