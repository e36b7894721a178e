#pragma once

// Helpers of the server tests: a connection on a private data folder with short timings, a listener
// that records what it hears in order, the notice and language settings, and the fixture server's
// content.

#include "link/AppSettings.h"
#include "link/DebugLog.h"
#include "online/ServerConnection.h"

#include "support/FixtureServer.h"
#include "support/ServerContent.h"
#include "support/TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace server_test_kit
{
    using testing_support::FixtureServer;
    using sim::ListedModel;
    using sim::ListedModule;
    using testing_support::ServerFault;

    // How long a test waits for something the connection does on its own threads.
    constexpr int eventWaitMs = 20000;
    const std::string archivePath = "/archive/KFXM/";
    const std::string effectFolderPath = archivePath + "KFXF3/";

    inline ServerTimings testTimings()
    {
        ServerTimings timings;
        timings.probeTimeoutMs = 1000;
        timings.monitorPeriodMs = 100;
        timings.requestTimeoutMs = 1000;
        timings.requestDeadlineMs = 5000;
        timings.effectLoadWaitMs = 15000;
        timings.shutdownWaitMs = 10000;
        return timings;
    }

    inline const char* statusName (ServerStatus status)
    {
        switch (status)
        {
            case ServerStatus::Initial: return "Initial";
            case ServerStatus::Updating: return "Updating";
            case ServerStatus::Online: return "Online";
            case ServerStatus::NoConnection: return "NoConnection";
            case ServerStatus::Failed: return "Failed";
        }
        return "?";
    }

    // Exposes the status setter that the monitor and the update jobs use.
    class TestConnection : public ServerConnection
    {
    public:
        using ServerConnection::ServerConnection;
        using ServerConnection::setStatus;
    };

    // Records every notification as a line: "status Online", "appVersion", "modelVersion",
    // "serverInfo", "news <name of the first model>".
    class EventRecorder : public ConnectionListener
    {
    public:
        void serverStatusChanged (ServerStatus status) override { add (std::string ("status ") + statusName (status)); }
        void appVersionReceived() override { add ("appVersion"); }
        void modelVersionReceived() override { add ("modelVersion"); }
        void serverInfoReceived() override { add ("serverInfo"); }
        void newsInfoReceived (juce::ValueTree tree) override
        {
            add ("news " + tree.getChild (0)["name"].toString().toStdString());
        }

        std::vector<std::string> events() const
        {
            const std::scoped_lock lock (mutex);
            return lines;
        }

        void clear()
        {
            const std::scoped_lock lock (mutex);
            lines.clear();
        }

        int count (const std::string& line) const
        {
            const auto all = events();
            return static_cast<int> (std::count (all.begin(), all.end(), line));
        }

        // Waits until the line was heard `times` times in all.
        bool waitFor (const std::string& line, int times = 1, int timeoutMs = eventWaitMs) const
        {
            std::unique_lock lock (mutex);
            return heard.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                   [&] { return std::count (lines.begin(), lines.end(), line) >= times; });
        }

    private:
        void add (std::string line)
        {
            {
                const std::scoped_lock lock (mutex);
                lines.push_back (std::move (line));
            }
            heard.notify_all();
        }

        mutable std::mutex mutex;
        mutable std::condition_variable heard;
        std::vector<std::string> lines;
    };

    // Collects the debug log while it lives.
    class LogCollector
    {
    public:
        LogCollector()
        {
            previous = setDebugLogSink ([this] (const std::string& line)
                                        {
                                            {
                                                const std::scoped_lock lock (mutex);
                                                lines.push_back (line);
                                            }
                                            logged.notify_all();
                                        });
        }
        ~LogCollector() { setDebugLogSink (previous); }

        bool waitFor (const std::string& line, int timeoutMs = eventWaitMs)
        {
            std::unique_lock lock (mutex);
            return logged.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                    [&] { return std::find (lines.begin(), lines.end(), line) != lines.end(); });
        }

        bool contains (const std::string& fragment)
        {
            const std::scoped_lock lock (mutex);
            return std::any_of (lines.begin(), lines.end(), [&] (const std::string& l) { return l.find (fragment) != std::string::npos; });
        }

    private:
        DebugLogSink previous;
        std::mutex mutex;
        std::condition_variable logged;
        std::vector<std::string> lines;
    };

    // Holds the process's settings object for a test, which sets the notice and language settings
    // on it; the object, with what the test set, is released at the end.
    class SettingsScope
    {
    public:
        ~SettingsScope()
        {
            for (const auto* key : { &SettingsKeys::notifyNewApp, &SettingsKeys::notifyNewFirmware, &SettingsKeys::language })
                settings().removeValue (*key);
        }

        void set (const juce::String& key, const juce::var& value) { settings().setValue (key, value); }

    private:
        static juce::PropertySet& settings() { return *getAppSettings()->getUserSettings(); }

        AppSettingsOwner owner = takeAppSettings();
    };

    // The fixture server with complete lists, a connection to it and a recorder registered on it.
    class ServerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (server.isRunning());
            publishLists ("Server");
        }

        void TearDown() override
        {
            if (owned != nullptr)
                owned->removeListener (&recorder);
            owned.reset();
        }

        TestConnection& connect (const std::string& address, const ServerTimings& timings = testTimings())
        {
            ServerConnection::Config config { address, dataFolder.getFile(), timings };
            config.effectStore = &store;
            owned.reset();
            owned = std::make_unique<TestConnection> (config);
            owned->addListener (&recorder);
            return *owned;
        }

        TestConnection& connect() { return connect (server.address()); }

        // The lists, the news (whose model is named after where it came from) and the archives.
        void publishLists (const std::string& origin)
        {
            server.putText (archivePath + "AppVersion.lst", sim::appVersionJson ("2.0." + origin.substr (0, 1)));
            server.putText (archivePath + "ModelVersion2.lst", sim::modelVersionJson (0x6E, "3.00"));
            server.putText (archivePath + "AllKFX3.lst", sim::effectListJson (models));
            server.putText (archivePath + "news/TN3Newsnav_e.txt", sim::newsJson (origin + " en"));
            server.putText (archivePath + "news/TN3Newsnav_j.txt", sim::newsJson (origin + " ja"));
            for (const auto& model : models)
                for (const auto& module : model.modules)
                    server.putFile (effectFolderPath + module.baseName() + ".zip", module.archive());
        }

        // Cached copies of the lists, as an earlier run would have left them.
        void cacheLists (const std::string& origin)
        {
            const CacheFolder cache (dataFolder.getChildFile ("cache"));
            cache.save ("AppVersion.lst", juce::String (sim::appVersionJson ("1.0")));
            cache.save ("ModelVersion2.lst", juce::String (sim::modelVersionJson (0x6E, "1.00")));
            cache.save ("AllKFX3.lst", juce::String (sim::effectListJson (models)));
            cache.save ("news/TN3Newsnav_e.txt", juce::String (sim::newsJson (origin + " en")));
            cache.save ("news/TN3Newsnav_j.txt", juce::String (sim::newsJson (origin + " ja")));
        }

        int requestsFor (const std::string& path) const { return server.requestCount (path); }

        std::vector<ListedModel> models { { 0x6E, "VORN R8", { { "DELAY.KF2", 0x01000010, "1.02", "Delay" }, { "CHORUS.KF2", 0x02000020, "1.00", {} } } } };
        FixtureServer server;
        testing_support::TemporaryFolder dataFolder { "tonvara-tn3" };
        KfxEffectStore store;
        KfxEffectList storeKeeper { store }; // keeps the records for checks after the connection is gone
        SettingsScope settings;
        LogCollector log;
        EventRecorder recorder;
        std::unique_ptr<TestConnection> owned; // the connection of connect()
    };
}
