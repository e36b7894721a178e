#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>

// The stand-in for the download server: the script "fixture_server.py" of the resources installed
// beside the running binary, in a python3 process of its own, serving a folder on 127.0.0.1 at an
// ephemeral port (see the script for its control files). One launcher for the application's
// simulated rig, the tests and the benchmarks. The server stops when this object goes, and on its
// own when this process ends.
class FixtureServerProcess
{
public:
    static constexpr int defaultStartWaitMs = 15000;
    // How long the destructor waits for the server to end after asking it to, before it kills it.
    static constexpr int stopWaitMs = 3000;

    // Starts serving the folder and waits, at most startWaitMs, until it listens. Connections to
    // 127.0.0.1 then bypass any proxy the environment names.
    explicit FixtureServerProcess (const juce::File& folder, int startWaitMs = defaultStartWaitMs);
    ~FixtureServerProcess();

    FixtureServerProcess (const FixtureServerProcess&) = delete;
    FixtureServerProcess& operator= (const FixtureServerProcess&) = delete;

    bool isRunning() const;
    // "http://127.0.0.1:<port>"; empty when it did not start.
    std::string address() const;
    // A port that is bound and never listens: connections to it are refused.
    int getRefusedPort() const { return refusedPort; }
    // Why it did not start; empty when it did.
    const std::string& getProblem() const { return problem; }

    // resources/fixture_server.py beside the running binary.
    static juce::File script();

private:
    pid_t pid = 0;
    int port = 0;
    int refusedPort = 0;
    std::string problem;
};
