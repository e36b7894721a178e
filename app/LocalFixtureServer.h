#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The local stand-in for the download server (scripts/fixture_server.py of the source tree) in a
// process of its own, serving a folder on 127.0.0.1 at an ephemeral port. For running the
// application without the maker's server; it ends with this object, or with the application.
class LocalFixtureServer
{
public:
    static constexpr int startWaitMs = 10000;
    static constexpr int stopWaitMs = 3000;

    // Starts serving the folder; isRunning() tells whether it came up in time.
    explicit LocalFixtureServer (const juce::File& folder);
    ~LocalFixtureServer();

    bool isRunning() const { return port > 0 && process.isRunning(); }

    // "http://127.0.0.1:<port>"; empty when it did not start.
    std::string address() const;

    // The script, in the source tree the application was built from.
    static juce::File script();

private:
    mutable juce::ChildProcess process;
    int port = 0;

    LocalFixtureServer (const LocalFixtureServer&) = delete;
    LocalFixtureServer& operator= (const LocalFixtureServer&) = delete;
};
