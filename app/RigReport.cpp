#include "app/RigReport.h"

#include "link/DebugLog.h"

#include <cstdio>

RigReport::RigReport (juce::File file, std::function<juce::var()> reader)
    : target (std::move (file)), read (std::move (reader))
{
    update();
    startTimer (pollMs);
}

RigReport::~RigReport()
{
    stopTimer();
}

bool RigReport::update()
{
    const auto text = juce::JSON::toString (read(), true);
    if (text == written)
        return true;
    if (! write (text))
    {
        if (! failureLogged)
            debugLog ("The rig report cannot be written to %s\n", target.getFullPathName().toRawUTF8());
        failureLogged = true;
        return false;
    }
    written = text;
    return true;
}

bool RigReport::write (const juce::String& text) const
{
    const auto temporary = target.getSiblingFile ("." + target.getFileName() + ".writing");
    {
        juce::FileOutputStream out (temporary);
        if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk() || ! out.writeText (text, false, false, "\n"))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // One rename: the file holds the old report or the new one, never a part.
    return std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}
