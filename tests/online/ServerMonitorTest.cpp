/*
 * Runs the monitor thread against the fixture server and checks the order of events, the requests
 * made and the state left behind. An update fetches the app versions, the model versions, the
 * effect list and the news, in that order, and a failure or a missing connection leads to the
 * cached copies. Settings, faults and cached files must be in place before start(), because the
 * thread begins at once. Most tests wait for a closing event and then call stop(), so that nothing
 * changes while they compare.
 */
#include "ServerTestKit.h"

using namespace server_test_kit;

namespace
{
    using Events = std::vector<std::string>;

    class ServerMonitorTest : public ServerTest
    {
    };

    // Throws from the notification that the monitor thread itself gives.
    class ThrowingListener : public ConnectionListener
    {
    public:
        void serverStatusChanged (ServerStatus status) override
        {
            // Throws for this status alone. A new listener is told "Initial" while it is being
            // added, and an exception there would hit the test's own thread instead of the
            // monitor.
            if (status == ServerStatus::NoConnection)
                throw std::runtime_error ("listener failed");
        }
    };
}

TEST_F (ServerMonitorTest, OnlineAtStartTheListsArriveInOrder)
{
    auto& connection = connect();
    connection.start();
    // "status Online" is the last event of an update, so the recorded list is complete once it has
    // come.
    ASSERT_TRUE (recorder.waitFor ("status Online"));
    connection.stop();

    EXPECT_EQ (recorder.events(), (Events { "status Initial", "status Updating", "appVersion", "modelVersion", "serverInfo",
                                            "news Server en", "status Online" }));
    EXPECT_EQ (connection.getAppVersionInfo().appVersionMac, "2.0.S");
    EXPECT_EQ (connection.getModelVersion (0x6E), "3.00");

    auto* model = connection.findModelById (0x6E);
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (connection.findModelByName ("VORN R8"), model);
    ASSERT_EQ (model->effects.size(), 2u);
    // The modules are loaded while the effect list is processed, so they are ready by the time the
    // update ends.
    for (auto* effect : model->effects.snapshot())
        EXPECT_EQ (effect->loadState.load(), KfxLoadState::loaded) << effect->fileName;
    EXPECT_EQ (model->effects.at (0)->displayName, "Delay");
    EXPECT_TRUE (dataFolder.getChildFile ("DELAY_102.kf2").existsAsFile());

    // Every list is kept in the cache for the next offline start.
    const auto& cache = connection.getCache();
    for (const char* name : { "AppVersion.lst", "ModelVersion2.lst", "AllKFX3.lst", "news/TN3Newsnav_e.txt" })
        EXPECT_TRUE (cache.exists (name)) << name;
    // No language is set, so only the English news is fetched and cached.
    EXPECT_FALSE (cache.exists ("news/TN3Newsnav_j.txt"));
}

TEST_F (ServerMonitorTest, NoticeSettingsOffLeaveTheVersionListsAlone)
{
    // With a notice switched off, its list is not even requested: the events, the request counts
    // and the empty records below all show it.
    settings.set (SettingsKeys::notifyNewApp, false);
    settings.set (SettingsKeys::notifyNewFirmware, false);
    auto& connection = connect();
    connection.start();
    ASSERT_TRUE (recorder.waitFor ("status Online"));
    connection.stop();

    EXPECT_EQ (recorder.events(), (Events { "status Initial", "status Updating", "serverInfo", "news Server en", "status Online" }));
    EXPECT_EQ (requestsFor (archivePath + "AppVersion.lst"), 0);
    EXPECT_EQ (requestsFor (archivePath + "ModelVersion2.lst"), 0);
    EXPECT_EQ (connection.getAppVersionInfo(), AppVersionInfo {});
    EXPECT_EQ (connection.getModelVersion (0x6E), "");
}

TEST_F (ServerMonitorTest, OnlyExactlyEnChoosesTheEnglishNews)
{
    const struct
    {
        const char* language; // null: not set
        const char* newsFile;
    } cases[] = { { nullptr, "news/TN3Newsnav_e.txt" }, { "en", "news/TN3Newsnav_e.txt" }, { "ja", "news/TN3Newsnav_j.txt" },
                  { "EN", "news/TN3Newsnav_j.txt" }, { "en-GB", "news/TN3Newsnav_j.txt" }, { "", "news/TN3Newsnav_j.txt" } };

    for (const auto& c : cases)
    {
        // A null entry leaves the setting untouched, and settings last from one round to the next.
        // The case without a language therefore has to stay first in the table.
        if (c.language != nullptr)
            settings.set (SettingsKeys::language, c.language);
        server.clearRequests();
        recorder.clear();
        connect().start();
        ASSERT_TRUE (recorder.waitFor ("status Online")) << c.newsFile;
        // Destroying the connection ends its monitor before the requests are counted, and the next
        // round starts with a new one.
        owned.reset();
        EXPECT_EQ (requestsFor (archivePath + c.newsFile), 1) << (c.language != nullptr ? c.language : "(none)");
        const bool english = std::string (c.newsFile).find ("_e") != std::string::npos;
        EXPECT_EQ (recorder.count (english ? "news Server en" : "news Server ja"), 1);
    }
}

// Each round lets one of the four steps fail. The steps before it succeed against the server,
// those after it must not be tried, and the cache then supplies the lists.
TEST_F (ServerMonitorTest, AFailureAtEachStepFallsBackToTheCache)
{
    const std::vector<std::string> steps { "AppVersion.lst", "ModelVersion2.lst", "AllKFX3.lst", "news/TN3Newsnav_e.txt" };
    for (size_t failing = 0; failing < steps.size(); ++failing)
    {
        SCOPED_TRACE (steps[failing]);
        // Written anew in each round, because the successful steps of the round before have
        // replaced their cached copies with the server's.
        cacheLists ("Cache");
        const auto cachedCopy = CacheFolder (dataFolder.getChildFile ("cache")).load (steps[failing]);
        server.clearRequests();
        // Removes the fault of the previous round, so that exactly one step fails.
        server.clearFaults();
        server.setFault (archivePath + steps[failing], ServerFault::notFound());

        recorder.clear();
        auto& connection = connect();
        connection.start();
        // Both events have to arrive before stop(), or the cache reader could be cut off before it
        // is done.
        ASSERT_TRUE (recorder.waitFor ("news Cache en"));
        ASSERT_TRUE (recorder.waitFor ("status Failed"));
        connection.stop();

        // The steps after the failing one are not asked for, and the failed download left the cached
        // copy as it was.
        for (size_t later = failing + 1; later < steps.size(); ++later)
            EXPECT_EQ (requestsFor (archivePath + steps[later]), 0) << steps[later];
        EXPECT_EQ (connection.getCache().load (steps[failing]), cachedCopy);

        // What came from the server is announced; the cached version lists raise no notice.
        EXPECT_EQ (recorder.count ("appVersion"), failing >= 1 ? 1 : 0);
        EXPECT_EQ (recorder.count ("modelVersion"), failing >= 2 ? 1 : 0);
        // If the news fails, index 3, the effect list has already been announced from the server
        // and is announced again from the cache, which makes two. With an earlier failure only the
        // cached one is announced.
        EXPECT_EQ (recorder.count ("serverInfo"), failing == 3 ? 2 : 1);
        EXPECT_EQ (recorder.count ("news Server en"), 0);
        owned.reset();
    }
}

TEST_F (ServerMonitorTest, FirstStartWithNeitherNetworkNorCache)
{
    auto& connection = connect (server.refusedAddress());
    connection.start();
    ASSERT_TRUE (recorder.waitFor ("status NoConnection"));
    // The status alone does not show that the cache was tried, so the log message is awaited
    // before stopping.
    ASSERT_TRUE (log.waitFor ("Unable to read cached files."));
    connection.stop();

    // With nothing to read, no list is announced, not even an empty one.
    EXPECT_EQ (recorder.events(), (Events { "status Initial", "status NoConnection" }));
    EXPECT_TRUE (connection.getServerModels().empty());
}

TEST_F (ServerMonitorTest, OfflineTheCachedListsAreReadWithoutVersionNotices)
{
    cacheLists ("Cache");
    auto& connection = connect (server.refusedAddress());
    connection.start();
    ASSERT_TRUE (recorder.waitFor ("news Cache en"));
    // The news shows that the cache reader got to its end, and the status shows that the server
    // was found to be out of reach.
    ASSERT_TRUE (recorder.waitFor ("status NoConnection"));
    connection.stop();

    EXPECT_EQ (recorder.count ("serverInfo"), 1);
    EXPECT_EQ (recorder.count ("appVersion"), 0);
    EXPECT_EQ (recorder.count ("modelVersion"), 0);
    EXPECT_EQ (connection.getAppVersionInfo().appVersionMac, "1.0"); // read all the same
    EXPECT_EQ (connection.getModelVersion (0x6E), "1.00");
    ASSERT_NE (connection.findModelById (0x6E), nullptr);
    // The modules could not be downloaded: they failed, and serverInfoReceived came all the same.
    for (auto* effect : connection.findModelById (0x6E)->effects.snapshot())
        EXPECT_EQ (effect->loadState.load(), KfxLoadState::failed);
}

TEST_F (ServerMonitorTest, ACachedVersionListMissingBecauseItsNoticeWasOffDoesNotStopTheCacheReader)
{
    cacheLists ("Cache");
    const CacheFolder cache (dataFolder.getChildFile ("cache"));
    // Leaves the cache as an online run with both notices off would: effect list and news present,
    // version lists absent. The settings stay on here, so the reader does look for the two missing
    // files.
    cache.getFile ("AppVersion.lst").deleteFile();
    cache.getFile ("ModelVersion2.lst").deleteFile();

    auto& offline = connect (server.refusedAddress());
    offline.start();
    ASSERT_TRUE (recorder.waitFor ("news Cache en"));
    offline.stop();
    EXPECT_EQ (recorder.count ("serverInfo"), 1);
    EXPECT_NE (offline.findModelById (0x6E), nullptr);
}

// Here the cached version files do exist, so the empty results below can only come from the
// settings.
TEST_F (ServerMonitorTest, NoticeSettingsOffTheCachedVersionListsAreNotRead)
{
    cacheLists ("Cache");
    settings.set (SettingsKeys::notifyNewApp, false);
    settings.set (SettingsKeys::notifyNewFirmware, false);
    auto& connection = connect (server.refusedAddress());
    connection.start();
    ASSERT_TRUE (recorder.waitFor ("news Cache en"));
    connection.stop();
    EXPECT_EQ (connection.getAppVersionInfo(), AppVersionInfo {});
    EXPECT_EQ (connection.getModelVersion (0x6E), "");
}

TEST_F (ServerMonitorTest, AConnectionLostAndBackStartsAFreshUpdate)
{
    auto& connection = connect();
    connection.start();
    ASSERT_TRUE (recorder.waitFor ("status Online"));

    // The star stands for every path, so the monitor's next request fails whichever one it is.
    server.setFault ("*", ServerFault::drop());
    ASSERT_TRUE (recorder.waitFor ("status NoConnection"));
    // Published while the server still drops everything. If the faults were cleared first, the new
    // update could start with the old lists.
    publishLists ("Again");
    server.clearFaults();
    // The 2 asks for the second occurrence, as the first one is already in the record.
    ASSERT_TRUE (recorder.waitFor ("status Online", 2));
    connection.stop();

    // Between losing the connection and the new update no list is announced, so the cached copies
    // are not read again once an update has succeeded.
    EXPECT_EQ (recorder.events(), (Events { "status Initial", "status Updating", "appVersion", "modelVersion", "serverInfo",
                                            "news Server en", "status Online", "status NoConnection", "status Updating",
                                            "appVersion", "modelVersion", "serverInfo", "news Again en", "status Online" }));
    // The first update carried 2.0.S, so this value must come from the second one.
    EXPECT_EQ (connection.getAppVersionInfo().appVersionMac, "2.0.A");
}

TEST_F (ServerMonitorTest, TheMonitorSurvivesAnExceptionInAStep)
{
    ThrowingListener throwing;
    server.setFault ("*", ServerFault::drop());
    auto& connection = connect();
    // Added before start(), so that it is in place when the first failed contact is reported.
    connection.addListener (&throwing);
    connection.start();
    ASSERT_TRUE (recorder.waitFor ("status NoConnection"));

    server.clearFaults();
    // Only a monitor that is still running can get here: the exception was thrown on its thread,
    // and it has to contact the server again to go online.
    EXPECT_TRUE (recorder.waitFor ("status Online"));
    connection.stop();
    // The listener is a local object and the connection outlives it, so it must be taken off
    // before the test ends.
    connection.removeListener (&throwing);
}

TEST_F (ServerMonitorTest, StopReturnsPromptlyDuringAProbe)
{
    server.setFault (effectFolderPath, ServerFault::stall());
    auto timings = testTimings();
    // Ten times the limit checked below. If stop() waited for the probe to time out, the test
    // could not pass, so it has to cut the probe short.
    timings.probeTimeoutMs = 5000;
    connect (server.address(), timings).start();

    const auto probing = [this] { return requestsFor (effectFolderPath) > 0; };
    // Polls until the server has seen the probe. Stopping earlier might catch the monitor before
    // it is in the middle of the request, and the test would show nothing.
    for (int waited = 0; ! probing() && waited < eventWaitMs; waited += 10)
        juce::Thread::sleep (10);
    ASSERT_TRUE (probing());

    const auto started = std::chrono::steady_clock::now();
    owned->stop();
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count();
    EXPECT_LT (tookMs, 500);
    server.clearFaults();
}

TEST_F (ServerMonitorTest, StopWithoutStartAndStartAfterStop)
{
    auto& connection = connect();
    // Nothing is running yet, so this call must return without waiting and leave the connection
    // able to start.
    connection.stop();
    connection.start();
    ASSERT_TRUE (recorder.waitFor ("status Online"));
    connection.stop();
    connection.start(); // a new monitor; the server stays reachable, so one more update
    ASSERT_TRUE (recorder.waitFor ("status Online", 2));
    connection.stop();
}
