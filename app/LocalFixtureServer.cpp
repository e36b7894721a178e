/*
 * Runs a Python script as a child process and learns its port by polling for a file. The
 * constructor blocks until the port is known, the process ends or the wait runs out. Each failure
 * leaves the port at 0, which makes address() empty.
 */
#include "app/LocalFixtureServer.h"

#include "link/DebugLog.h"

#ifndef TONVARA_SOURCE_DIR
#error "TONVARA_SOURCE_DIR must name the source folder (it holds scripts/fixture_server.py)"
#endif

namespace
{
    constexpr int pollStepMs = 10;
}

juce::File LocalFixtureServer::script()
{
    return juce::File (TONVARA_SOURCE_DIR).getChildFile ("scripts").getChildFile ("fixture_server.py");
}

LocalFixtureServer::LocalFixtureServer (const juce::File& folder)
{
    const auto path = script();
    if (! path.existsAsFile() || ! folder.isDirectory())
    {
        debugLog ("No fixture server: %s\n", path.getFullPathName().toRawUTF8());
        return;
    }

    // Started without a shell; its output is not read.
    if (! process.start (juce::StringArray { "python3", path.getFullPathName(), folder.getFullPathName() }, 0))
    {
        debugLog ("Cannot start python3 %s\n", path.getFullPathName().toRawUTF8());
        return;
    }

    // The server writes its port into the folder once it listens.
    const auto info = folder.getChildFile (".server.json");
    // Polls about 1000 times at most (10000 ms in steps of 10), and stops early when the process
    // has exited, for instance on a script error.
    for (int waited = 0; waited < startWaitMs && process.isRunning(); waited += pollStepMs)
    {
        if (info.existsAsFile())
        {
            // A file that is still incomplete does not parse and yields 0, so the loop tries
            // again.
            port = juce::JSON::parse (info.loadFileAsString()).getProperty ("port", 0);
            if (port > 0)
                return;
        }
        juce::Thread::sleep (pollStepMs);
    }
    debugLog ("The fixture server did not start\n");
}

LocalFixtureServer::~LocalFixtureServer()
{
    // The process can be running even though the port never arrived, so the test here is on the
    // process and not on the port.
    if (process.isRunning())
    {
        process.kill();
        process.waitForProcessToFinish (stopWaitMs);
    }
}

std::string LocalFixtureServer::address() const
{
    return port > 0 ? "http://127.0.0.1:" + std::to_string (port) : std::string();
}
