/*
 * Runs the server process on a temporary folder and talks to it through files there: the served
 * content, .faults.json with the faults, and .requests.log, which is read back as the list of
 * requests. The fault map held here is the master copy, and each change to it rewrites the whole
 * fault file. The process is absent when the folder could not be made, so the address getters
 * handle null.
 */
#include "support/FixtureServer.h"

#include "sim/FixtureServerProcess.h"

#include <gtest/gtest.h>

namespace testing_support
{
    namespace
    {
        // The word for the kind in .faults.json, which can differ from the enumerator: ShortBody
        // gives "short". The empty string is left for a value outside the enumeration.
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
            // A failed assertion marks the test as failed but leaves only this function;
            // writeFaults and its callers carry on.
            ASSERT_TRUE (temporary.replaceWithData (data, size)) << temporary.getFullPathName();
            ASSERT_TRUE (temporary.moveFileTo (file)) << file.getFullPathName();
        }
    }

    FixtureServer::FixtureServer()
    {
        // The folder's own constructor has already failed the test in this case; process stays
        // null.
        if (! root().isDirectory())
            return;
        process = std::make_unique<FixtureServerProcess> (root(), startWaitMs);
        if (! process->isRunning())
            ADD_FAILURE() << process->getProblem();
    }

    // Defined here, where FixtureServerProcess is complete, as its unique_ptr needs. Members go in
    // reverse order of declaration, so the process goes before its folder is deleted.
    FixtureServer::~FixtureServer() = default;

    bool FixtureServer::isRunning() const
    {
        return process != nullptr && process->isRunning();
    }

    std::string FixtureServer::address() const
    {
        return process != nullptr ? process->address() : std::string();
    }

    std::string FixtureServer::refusedAddress() const
    {
        return "http://127.0.0.1:" + std::to_string (process != nullptr ? process->getRefusedPort() : 0);
    }

    std::string FixtureServer::url (const std::string& path) const
    {
        return address() + (path.starts_with ("/") ? path : "/" + path);
    }

    void FixtureServer::putFile (const std::string& path, const juce::MemoryBlock& bytes)
    {
        // getChildFile takes a path with a leading slash as absolute, so "/archive/a.lst" would
        // land outside the served folder if the slash stayed.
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
            // Before the first entry the text is just the brace, so only later entries get a
            // comma; an empty map gives {}.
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
            // "GET /a.lst?v=1" leaves "/a.lst?v=1", cut at index 6 to "/a.lst". Without a query,
            // find gives npos and the whole rest is compared, so path needs its leading slash
            // here.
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
