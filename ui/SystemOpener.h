#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// Opens a document or a web address with the desktop's default application (xdg-open), as a
// process of its own that is started without a shell, so no text of the address is ever run as a
// command. Returns at once; finished openers are reaped at the next call.
class SystemOpener
{
public:
    bool open (const juce::String& fileOrUrl);

private:
    std::vector<std::unique_ptr<juce::ChildProcess>> running;
};
