#pragma once

#include <juce_core/juce_core.h>

#include <string>

// One running copy of the application per settings folder. The copy that starts first holds an
// exclusive lock (flock) on "<folder>/<name>.lock" for as long as this object lives; the kernel lets
// go of it when the process ends, however it ends, so a copy that was killed leaves no stale lock
// behind (the file stays, unlocked; it is never removed, so two starts never lock two files). Copies
// with other settings folders (another user, another home folder, the tests) never meet. The file is
// not handed to child processes.
class InstanceLock
{
public:
    enum class Outcome
    {
        held,         // this copy is the one running with the folder
        heldElsewhere, // another copy runs with the folder
        unavailable   // the file could not be made or locked (getProblem says why)
    };

    InstanceLock (const juce::File& folder, const juce::String& name);
    ~InstanceLock();

    Outcome getOutcome() const { return outcome; }
    const std::string& getProblem() const { return problem; }
    const juce::File& getFile() const { return file; }

    InstanceLock (const InstanceLock&) = delete;
    InstanceLock& operator= (const InstanceLock&) = delete;

private:
    juce::File file;
    int descriptor = -1; // open while held
    Outcome outcome = Outcome::unavailable;
    std::string problem;
};
