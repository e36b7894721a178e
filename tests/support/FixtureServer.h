#pragma once

#include "support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

class FixtureServerProcess;

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_support
{
    // A fault that the fixture server applies to the requests of one path (or of every path).
    struct ServerFault
    {
        enum class Kind
        {
            Empty,             // 200 with an empty body
            NotFound,          // 404 with an HTML body
            Status,            // the status `code` with an HTML body
            Stall,             // reads the request and never answers
            StallAfterHeaders, // the headers of the file, then nothing
            ShortBody,         // announces the file's length and sends half of it
            Redirects,         // a chain of `count` redirects that ends at the file
            RedirectTo,        // one redirect to `location`
            Drop               // closes the connection without an answer
        };

        Kind kind = Kind::Empty;
        int code = 500;
        int count = 1;
        std::string location;

        static ServerFault of (Kind kind)
        {
            ServerFault fault;
            fault.kind = kind;
            return fault;
        }
        static ServerFault empty() { return of (Kind::Empty); }
        static ServerFault notFound() { return of (Kind::NotFound); }
        static ServerFault status (int statusCode)
        {
            auto fault = of (Kind::Status);
            fault.code = statusCode;
            return fault;
        }
        static ServerFault stall() { return of (Kind::Stall); }
        static ServerFault stallAfterHeaders() { return of (Kind::StallAfterHeaders); }
        static ServerFault shortBody() { return of (Kind::ShortBody); }
        static ServerFault redirects (int hops)
        {
            auto fault = of (Kind::Redirects);
            fault.count = hops;
            return fault;
        }
        static ServerFault redirectTo (std::string target)
        {
            auto fault = of (Kind::RedirectTo);
            fault.location = std::move (target);
            return fault;
        }
        static ServerFault drop() { return of (Kind::Drop); }
    };

    // The stand-in for the download server (sim/FixtureServerProcess.h) serving the files of a
    // temporary folder of its own, with its faults and its request log. The server stops when this
    // object is destroyed (and on its own when the test process ends).
    class FixtureServer
    {
    public:
        // How long construction waits for the server to listen.
        static constexpr int startWaitMs = 15000;

        // Starts the server; a failure to start fails the running test and leaves address() empty.
        FixtureServer();
        ~FixtureServer();

        FixtureServer (const FixtureServer&) = delete;
        FixtureServer& operator= (const FixtureServer&) = delete;

        bool isRunning() const;

        // "http://127.0.0.1:<port>", the server's address (scheme and host, no trailing "/").
        std::string address() const;
        // An address on which connections are refused.
        std::string refusedAddress() const;
        // The full URL of a path below the server's root ("/archive/KFXM/AllKFX3.lst").
        std::string url (const std::string& path) const;

        // The folder that is served. Paths are relative to it and use "/".
        juce::File root() const { return folder.getFile(); }
        void putFile (const std::string& path, const juce::MemoryBlock& bytes);
        void putText (const std::string& path, const juce::String& text);
        void removeFile (const std::string& path);

        // Applies a fault to requests of the path ("*" for every path without a fault of its own).
        void setFault (const std::string& path, const ServerFault& fault);
        void clearFault (const std::string& path);
        void clearFaults();

        // Every request so far, as "GET <path as requested>", oldest first.
        std::vector<std::string> requests() const;
        // How many requests asked for the path (the query part is ignored).
        int requestCount (const std::string& path) const;
        void clearRequests();

    private:
        void writeFaults();

        TemporaryFolder folder { "tonvara-server" };
        std::unique_ptr<FixtureServerProcess> process;
        std::map<std::string, ServerFault> faults;
    };
}
