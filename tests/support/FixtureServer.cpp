#include "support/FixtureServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

#ifndef TONVARA_SOURCE_DIR
#error "TONVARA_SOURCE_DIR must name the source folder (it holds scripts/fixture_server.py)"
#endif

namespace testing_support
{
    namespace
    {
        // How long the destructor waits for the server to end after asking it to, before it kills it.
        constexpr int stopWaitMs = 3000;
        constexpr int pollStepMs = 10;

        const char* faultName (ServerFault::Kind kind)
        {
            switch (kind)
            {
                case ServerFault::Kind::Empty: return "empty";
                case ServerFault::Kind::NotFound: return "notFound";
                case ServerFault::Kind::Status: return "status";
                case ServerFault::Kind::Stall: return "stall";
                case ServerFault::Kind::StallAfterHeaders: return "stallAfterHeaders";
                case ServerFault::Kind::ShortBody: return "short";
                case ServerFault::Kind::Redirects: return "redirect";
                case ServerFault::Kind::RedirectTo: return "redirectTo";
                case ServerFault::Kind::Drop: return "drop";
            }
            return "";
        }

        // Writes beside the file and renames, so that the server never reads half a file.
        void replaceFile (const juce::File& file, const void* data, size_t size)
        {
            const auto temporary = file.getSiblingFile (file.getFileName() + ".tmp");
            ASSERT_TRUE (temporary.replaceWithData (data, size)) << temporary.getFullPathName();
            ASSERT_TRUE (temporary.moveFileTo (file)) << file.getFullPathName();
        }

        // Lets connections to the local server bypass any proxy of the environment.
        void bypassProxies()
        {
            for (const char* name : { "no_proxy", "NO_PROXY" })
            {
                const char* current = std::getenv (name);
                std::string value = current != nullptr ? current : "";
                if (value.find ("127.0.0.1") == std::string::npos)
                    ::setenv (name, (value.empty() ? std::string ("127.0.0.1") : value + ",127.0.0.1").c_str(), 1);
            }
        }
    }

    struct FixtureServer::Process
    {
        pid_t pid = 0;
    };

    FixtureServer::FixtureServer()
        : process (std::make_unique<Process>())
    {
        bypassProxies();
        if (! root().isDirectory())
            return;

        const std::string script = std::string (TONVARA_SOURCE_DIR) + "/scripts/fixture_server.py";
        const std::string rootPath = root().getFullPathName().toStdString();
        std::string interpreter = "python3";
        std::vector<char*> argv { interpreter.data(), const_cast<char*> (script.c_str()), const_cast<char*> (rootPath.c_str()), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp (&process->pid, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        if (spawned != 0)
        {
            process->pid = 0;
            ADD_FAILURE() << "cannot start python3 " << script;
            return;
        }

        const auto info = root().getChildFile (".server.json");
        for (int waited = 0; waited < startWaitMs; waited += pollStepMs)
        {
            if (info.existsAsFile())
            {
                const auto parsed = juce::JSON::parse (info.loadFileAsString());
                port = parsed.getProperty ("port", 0);
                refusedPort = parsed.getProperty ("refusedPort", 0);
                if (port > 0)
                    return;
            }
            if (! isRunning())
                break;
            juce::Thread::sleep (pollStepMs);
        }
        ADD_FAILURE() << "the fixture server did not start: "
                      << root().getChildFile (".server.log").loadFileAsString();
    }

    FixtureServer::~FixtureServer()
    {
        if (process->pid > 0)
        {
            ::kill (process->pid, SIGTERM);
            int status = 0;
            bool ended = false;
            for (int waited = 0; waited < stopWaitMs && ! ended; waited += pollStepMs)
            {
                ended = ::waitpid (process->pid, &status, WNOHANG) != 0;
                if (! ended)
                    juce::Thread::sleep (pollStepMs);
            }
            if (! ended)
            {
                ::kill (process->pid, SIGKILL);
                ::waitpid (process->pid, &status, 0);
            }
        }
    }

    bool FixtureServer::isRunning() const
    {
        int status = 0;
        return process->pid > 0 && ::waitpid (process->pid, &status, WNOHANG) == 0;
    }

    std::string FixtureServer::address() const
    {
        return port > 0 ? "http://127.0.0.1:" + std::to_string (port) : std::string();
    }

    std::string FixtureServer::refusedAddress() const
    {
        return "http://127.0.0.1:" + std::to_string (refusedPort);
    }

    std::string FixtureServer::url (const std::string& path) const
    {
        return address() + (path.starts_with ("/") ? path : "/" + path);
    }

    void FixtureServer::putFile (const std::string& path, const juce::MemoryBlock& bytes)
    {
        const auto file = root().getChildFile (juce::String (path).trimCharactersAtStart ("/"));
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())) << file.getFullPathName();
    }

    void FixtureServer::putText (const std::string& path, const juce::String& text)
    {
        const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        putFile (path, bytes);
    }

    void FixtureServer::removeFile (const std::string& path)
    {
        root().getChildFile (juce::String (path).trimCharactersAtStart ("/")).deleteFile();
    }

    void FixtureServer::setFault (const std::string& path, const ServerFault& fault)
    {
        faults[path] = fault;
        writeFaults();
    }

    void FixtureServer::clearFault (const std::string& path)
    {
        faults.erase (path);
        writeFaults();
    }

    void FixtureServer::clearFaults()
    {
        faults.clear();
        writeFaults();
    }

    void FixtureServer::writeFaults()
    {
        const auto quoted = [] (const std::string& text) { return "\"" + juce::JSON::escapeString (juce::String (text)) + "\""; };
        juce::String text = "{";
        for (const auto& [path, fault] : faults)
        {
            if (text.length() > 1)
                text << ",";
            text << quoted (path) << ": {\"fault\": \"" << faultName (fault.kind) << "\", \"code\": " << fault.code
                 << ", \"count\": " << fault.count << ", \"location\": " << quoted (fault.location) << "}";
        }
        text << "}";
        replaceFile (root().getChildFile (".faults.json"), text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    std::vector<std::string> FixtureServer::requests() const
    {
        juce::StringArray lines;
        root().getChildFile (".requests.log").readLines (lines);
        std::vector<std::string> result;
        for (const auto& line : lines)
            if (line.isNotEmpty())
                result.push_back (line.toStdString());
        return result;
    }

    int FixtureServer::requestCount (const std::string& path) const
    {
        int count = 0;
        for (const auto& line : requests())
        {
            const auto requested = line.substr (4); // after "GET "
            if (requested.substr (0, requested.find ('?')) == path)
                ++count;
        }
        return count;
    }

    void FixtureServer::clearRequests()
    {
        root().getChildFile (".requests.log").deleteFile();
    }
}
