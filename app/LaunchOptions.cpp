#include "app/LaunchOptions.h"

LaunchOptions LaunchOptions::parse (const juce::String& commandLine)
{
    LaunchOptions options;
    auto arguments = juce::StringArray::fromTokens (commandLine, true);
    for (auto argument : arguments)
    {
        argument = argument.unquoted();
        if (argument == "--simulated-pedal")
            options.simulatedPedal = true;
        else if (argument == "--debug-log")
            options.debugLog = true;
        else if (argument.startsWith ("--screenshot="))
            options.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (
                argument.fromFirstOccurrenceOf ("=", false, false));
    }
    return options;
}
