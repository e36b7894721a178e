/*
 * Runs a Python script as a child process and learns its port through a file in the served folder.
 * The constructor starts the process and polls for that file; on failure it leaves a problem text
 * and no usable port. A pid of 0 means that nothing was started, so isRunning() and the destructor
 * leave it alone.
 */
#include "sim/FixtureServerProcess.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
    constexpr int pollStepMs = 10;

    // Lets connections to the local server bypass any proxy of the environment.
    void bypassProxies()
    {
        // Programs differ in which spelling they read, so both are set. A list that already names
        // the address stays as it is; localhost becomes localhost,127.0.0.1.
        for (const char* name : { "no_proxy", "NO_PROXY" })
        {
            const char* current = std::getenv (name);
            const std::string value = current != nullptr ? current : "";
            if (value.find ("127.0.0.1") == std::string::npos)
                ::setenv (name, (value.empty() ? std::string ("127.0.0.1") : value + ",127.0.0.1").c_str(), 1);
        }
    }
}

juce::File FixtureServerProcess::script()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getSiblingFile ("resources")
        .getChildFile ("fixture_server.py");
}

FixtureServerProcess::FixtureServerProcess (const juce::File& folder, int startWaitMs)
{
    bypassProxies();
    const auto path = script();
    if (! path.existsAsFile() || ! folder.isDirectory())
    {
        problem = "no " + path.getFullPathName().toStdString() + " or no folder to serve";
        return;
    }

    // Started without a shell; its output goes nowhere (it logs into the folder).
    std::string interpreter = "python3";
    std::string scriptPath = path.getFullPathName().toStdString();
    std::string root = folder.getFullPathName().toStdString();
    // The arguments point into the strings above, which must stay unchanged until the spawn; the
    // list ends with a null pointer.
    std::vector<char*> argv { interpreter.data(), scriptPath.data(), root.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp (&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
    {
        // Back to 0, since a failed spawn may leave the pid undefined.
        pid = 0;
        problem = "cannot start python3 " + scriptPath;
        return;
    }

    // The server writes its ports into the folder once it listens.
    const auto info = folder.getChildFile (".server.json");
    // Ends early when the process exits. Only the sleeps are counted, so the real wait can run
    // slightly longer.
    for (int waited = 0; waited < startWaitMs && isRunning(); waited += pollStepMs)
    {
        if (info.existsAsFile())
        {
            const auto parsed = juce::JSON::parse (info.loadFileAsString());
            // A file still being written yields no port here, so the loop tries again.
            port = parsed.getProperty ("port", 0);
            refusedPort = parsed.getProperty ("refusedPort", 0);
            if (port > 0)
                return;
        }
        juce::Thread::sleep (pollStepMs);
    }
    problem = "the fixture server did not start: " + folder.getChildFile (".server.log").loadFileAsString().toStdString();
}

FixtureServerProcess::~FixtureServerProcess()
{
    if (pid <= 0)
        return;
    ::kill (pid, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < stopWaitMs && ! ended; waited += pollStepMs)
    {
        // Zero means still running; the pid or an error both end the wait.
        ended = ::waitpid (pid, &status, WNOHANG) != 0;
        if (! ended)
            juce::Thread::sleep (pollStepMs);
    }
    if (! ended)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }
}

bool FixtureServerProcess::isRunning() const
{
    int status = 0;
    // Also collects the process once it has ended; later calls then get an error, which likewise
    // counts as not running.
    return pid > 0 && ::waitpid (pid, &status, WNOHANG) == 0;
}

std::string FixtureServerProcess::address() const
{
    return port > 0 ? "http://127.0.0.1:" + std::to_string (port) : std::string();
}
