/*
 * Turns the reader's value into JSON text on each update and replaces the file when that text
 * differs from the last one written, so a failed write is tried again at the next tick while the
 * difference lasts.
 */
#include "app/RigReport.h"

#include "link/DebugLog.h"
#include "link/RegularFile.h"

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
        // Logged once per object, since a lasting failure would otherwise add ten lines a second.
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
    // The file holds the old report or the new one, never a part.
    const auto bytes = text.toStdString();
    return replaceFileContent (target, bytes.data(), bytes.size());
}
