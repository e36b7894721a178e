/*
 * Feeds list texts straight into a connection's process functions and checks what it keeps, what
 * it tells listeners and which records survive a refresh. The second argument decides whether
 * listeners hear of the text, so tests pass false to set up content without events. Lookups hand
 * out plain pointers to records, and several tests compare those pointers, since callers may hold
 * them across later refreshes. Effect archives come from the fixture server, where the base class
 * has published them before the connection is made.
 */
#include "ServerTestKit.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace server_test_kit;

namespace
{
    using Events = std::vector<std::string>;

    class ServerListsTest : public ServerTest
    {
    protected:
        void SetUp() override
        {
            // The base class publishes the lists and archives, so it must run before a connection
            // can load from them. A new listener is told the current status at once; clearing
            // drops that "status Initial" so that tests can compare whole event lists.
            ServerTest::SetUp();
            connect();
            recorder.clear();
        }

        std::string effectList (const std::vector<ListedModel>& listed) const { return sim::effectListJson (listed); }

        // Both match modules that the base class publishes as archives, so they can be loaded. The
        // chorus has no display name.
        ListedModule delay { "DELAY.KF2", 0x01000010, "1.02", "Delay" };
        ListedModule chorus { "CHORUS.KF2", 0x02000020, "1.00", {} };
    };
}

TEST_F (ServerListsTest, AnEmptyTextThrowsFailedAndChangesNothing)
{
    auto& c = *owned;
    c.processAppVersion (sim::appVersionJson ("1.1"), false);
    c.processModelVersion (sim::modelVersionJson (0x6E, "2.0"), false);
    c.processServerInfo (sim::effectListJson ({ { 0x6E, "VORN R8", { delay } } }, server.url (effectFolderPath)), false);
    auto* model = c.findModelById (0x6E);

    EXPECT_THROW (c.processAppVersion ({}, true), ServerStatus);
    EXPECT_THROW (c.processModelVersion ({}, true), ServerStatus);
    EXPECT_THROW (c.processServerInfo ({}, true), ServerStatus);
    EXPECT_THROW (c.processNewsInfo ({}, true), ServerStatus);
    try
    {
        // EXPECT_THROW checks the type alone, so the thrown value is looked at here.
        c.processNewsInfo ({}, true);
    }
    catch (ServerStatus status)
    {
        EXPECT_EQ (status, ServerStatus::Failed);
    }

    EXPECT_EQ (c.getAppVersionInfo().appVersionMac, "1.1");
    EXPECT_EQ (c.getModelVersion (0x6E), "2.0");
    EXPECT_EQ (c.getKfxUrl(), server.url (effectFolderPath));
    // The same pointer, not just an equal model: a refused text must not even rebuild the list.
    EXPECT_EQ (c.getServerModels(), std::vector<ServerModelInfo*> { model });
    EXPECT_TRUE (recorder.events().empty());
}

TEST_F (ServerListsTest, TextsWithoutTheirArrays)
{
    auto& c = *owned;
    c.processAppVersion (sim::appVersionJson ("1.1"), false);
    c.processModelVersion (sim::modelVersionJson (0x6E, "2.0"), false);
    c.processServerInfo (sim::effectListJson ({ { 0x6E, "VORN R8", {} } }, "http://x/"), false);

    // Unlike an empty text, a text that lacks the array or is no JSON counts as an empty list and
    // wipes what was there. The news has no first model then, so its recorded line ends after
    // "news ".
    for (const char* text : { "{\"other\": 1}", "<html>gateway error</html>" })
    {
        c.processAppVersion (text, true);
        c.processModelVersion (text, true);
        c.processServerInfo (text, true);
        c.processNewsInfo (text, true);
        EXPECT_EQ (c.getAppVersionInfo(), AppVersionInfo {});
        EXPECT_TRUE (c.getLists().getModelVersions().empty());
        EXPECT_EQ (c.getKfxUrl(), "");
        EXPECT_TRUE (c.getServerModels().empty());
    }
    // Version lists without records tell nobody; the effect list and the news are always announced.
    EXPECT_EQ (recorder.events(), (Events { "serverInfo", "news ", "serverInfo", "news " }));

    // With records but none named "Brelvane", the first one stands in.
    c.processAppVersion (R"({"apps": [{"appName": "A", "appVersionMac": "1"}, {"appName": "B", "appVersionMac": "2"}]})", true);
    EXPECT_EQ (c.getAppVersionInfo().appName, "A");
    EXPECT_EQ (recorder.count ("appVersion"), 1);
}

TEST_F (ServerListsTest, ReadingTheEffectListAgainKeepsModelsAndRecords)
{
    auto& c = *owned;
    const auto text = effectList ({ { 0x6E, "VORN R8", { delay, chorus } } });
    c.processServerInfo (text, true);
    auto* model = c.findModelById (0x6E);
    ASSERT_NE (model, nullptr);
    const auto records = model->effects.snapshot();
    ASSERT_EQ (records.size(), 2u);

    c.processServerInfo (text, true);
    // Equal content keeps the model and effect records themselves, so pointers taken before the
    // refresh still match the list.
    EXPECT_EQ (c.getServerModels(), std::vector<ServerModelInfo*> { model });
    EXPECT_EQ (model->effects.snapshot(), records);
    EXPECT_EQ (requestsFor (effectFolderPath + "DELAY.zip"), 1); // loaded once
    EXPECT_EQ (recorder.count ("serverInfo"), 2);

    // A changed model gets a new record; the one a caller holds stays as it was.
    c.processServerInfo (effectList ({ { 0x6E, "VORN R8 MkII", { delay } } }), false);
    auto* changed = c.findModelById (0x6E);
    ASSERT_NE (changed, model);
    EXPECT_EQ (changed->modelName, "VORN R8 MkII");
    EXPECT_EQ (model->modelName, "VORN R8");
    EXPECT_EQ (model->effects.size(), 2u);
    // Old and new model share the effect record, because effects are kept by file name and not per
    // model.
    EXPECT_EQ (changed->effects.at (0), records[0]);
    EXPECT_EQ (c.findModelByName ("VORN R8"), nullptr);
    EXPECT_EQ (c.findModelByName ("VORN R8 MkII"), changed);
    EXPECT_EQ (c.findModelById (0x6F), nullptr);
}

TEST_F (ServerListsTest, EffectEntriesAndTheirRecords)
{
    auto& c = *owned;
    // The pedal knew the module first, under another extension and without a display name.
    auto* known = storeKeeper.findOrCreate ("DELAY.kf2", 0);
    // Set by hand so that the checks below can tell a value that was kept from one that was read.
    known->displayName = "Old Name";
    known->expectedId = 0x01000010;

    const std::string text = R"({"models": [
        {"modelId": "6E", "modelName": "R8", "effects": [
            {"fileName": "DELAY.KF2", "typename": "", "version": "1.02", "type": "not hex"},
            {"fileName": "CHORUS.KF2", "typename": "Chorus", "version": "1.00", "type": "02000020"},
            {"fileName": "DELAY.KF2", "version": "1.02"}]},
        {"modelId": "6F", "modelName": "R4", "effects": [{"fileName": "DELAY.KF2", "version": "1.02"}]}]})";
    c.processServerInfo (text, true);

    auto* r8 = c.findModelById (0x6E);
    auto* r4 = c.findModelById (0x6F);
    ASSERT_NE (r8, nullptr);
    ASSERT_NE (r4, nullptr);
    ASSERT_EQ (r8->effects.size(), 2u); // a file named twice for one model is listed once
    EXPECT_EQ (r8->effects.at (0), known);
    EXPECT_EQ (r4->effects.at (0), known); // one record for both models
    EXPECT_EQ (known->fileName, "DELAY.KF2");
    // "1.02" is held as 102, its digits without the point.
    EXPECT_EQ (known->version, 102u);
    EXPECT_EQ (known->versionText, "1.02");
    EXPECT_EQ (known->displayName, "Old Name"); // an empty "typename" keeps it
    EXPECT_EQ (known->expectedId, 0x01000010u); // "type" that is no number keeps it
    EXPECT_EQ (known->loadState.load(), KfxLoadState::loaded);

    auto* chorusRecord = r8->effects.at (1);
    EXPECT_EQ (chorusRecord->displayName, "Chorus");
    EXPECT_EQ (chorusRecord->expectedId, 0x02000020u);
    // Four entries name two files, and "kf2" matched "KF2", so the store holds two records.
    EXPECT_EQ (store.size(), 2u);
    EXPECT_EQ (recorder.events(), Events { "serverInfo" });
}

TEST_F (ServerListsTest, AModuleThatFailsToLoadDoesNotStopTheReading)
{
    // Without its archive the chorus cannot be fetched, while the delay before it still can.
    server.removeFile (effectFolderPath + "CHORUS.zip");
    owned->processServerInfo (effectList ({ { 0x6E, "VORN R8", { delay, chorus } } }), true);

    const auto records = owned->findModelById (0x6E)->effects.snapshot();
    EXPECT_EQ (records[0]->loadState.load(), KfxLoadState::loaded);
    EXPECT_EQ (records[1]->loadState.load(), KfxLoadState::failed);
    EXPECT_EQ (recorder.events(), Events { "serverInfo" });
}

TEST_F (ServerListsTest, ALoaderThatNeverFinishesIsWaitedForABoundedTime)
{
    // The bound of the wait, within which the other effect's load (from the server) finishes even on
    // a loaded machine.
    constexpr int loadWaitMs = 3000;
    auto timings = testTimings();
    timings.effectLoadWaitMs = loadWaitMs;
    auto& c = connect (server.address(), timings);
    // connect() replaced the connection, and registering on the new one recorded its status again.
    recorder.clear();

    // Marked as loading by someone whose loader never ends.
    auto* stuck = storeKeeper.findOrCreate ("DELAY.KF2", 0);
    // storeKeeper works on the store that the connection uses, so the reading meets this very
    // record and has to wait for a load that nobody performs.
    stuck->loadState = KfxLoadState::loading;

    const auto started = std::chrono::steady_clock::now();
    c.processServerInfo (effectList ({ { 0x6E, "VORN R8", { delay, chorus } } }), true);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count();

    // The stuck record uses up the whole wait, and the reading then marks it failed itself. The
    // upper bound is loose to allow for slow machines but still rules out an endless wait.
    EXPECT_GE (tookMs, loadWaitMs);
    EXPECT_LT (tookMs, 10000);
    EXPECT_EQ (stuck->loadState.load(), KfxLoadState::failed);
    EXPECT_EQ (c.findModelById (0x6E)->effects.at (1)->loadState.load(), KfxLoadState::loaded);
    EXPECT_EQ (recorder.events(), Events { "serverInfo" });
}

TEST_F (ServerListsTest, TheNewsTreeGoesToEveryListenerAndIsNotKept)
{
    EventRecorder second;
    owned->addListener (&second);
    owned->processNewsInfo (sim::newsJson ("Fresh"), true);
    owned->processNewsInfo (sim::newsJson ("Quiet"), false);
    // The recorder is a local that dies before the connection, so it must be taken off first.
    owned->removeListener (&second);
    EXPECT_EQ (recorder.events(), Events { "news Fresh" });
    EXPECT_EQ (second.events(), (Events { "status Initial", "news Fresh" }));
}

TEST_F (ServerListsTest, LookupsOnOtherThreadsDuringRefreshesStayValid)
{
    auto& c = *owned;
    const std::string first = effectList ({ { 0x6E, "VORN R8", { delay, chorus } } });
    const std::string second = effectList ({ { 0x6E, "VORN R8 MkII", { chorus } }, { 0x6F, "VORN R4", { delay } } });
    c.processServerInfo (first, false);

    std::atomic<bool> done { false };
    std::atomic<size_t> seen { 0 };
    std::thread reader ([&]
                        {
                            // Both lookups run before the loop body, so a refresh may replace a
                            // model while the reader still uses it. "VORN R4" is missing from the
                            // first content, hence the null check.
                            while (! done.load())
                                for (auto* model : { c.findModelById (0x6E), c.findModelByName ("VORN R4") })
                                    if (model != nullptr)
                                        seen += model->modelName.size() + model->effects.size() + c.getKfxUrl().size();
                        });
    // At least 25 pairs of refreshes ending with the first content, and on until the reader has
    // looked at least once (on a busy machine its thread may start only after the first 50).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    for (int pair = 0; pair < 25 || (seen.load() == 0 && std::chrono::steady_clock::now() < deadline); ++pair)
    {
        c.processServerInfo (second, false);
        c.processServerInfo (first, false);
    }
    // The reader loops until this is set, so joining first would never return.
    done = true;
    reader.join();

    EXPECT_GT (seen.load(), 0u);
    // Two contents, so two records per model id at most, however often the list was read.
    EXPECT_EQ (c.getServerModels().size(), 1u);
    // The first content has one model and the second two, which makes three records: 0x6E under
    // two names and 0x6F once.
    EXPECT_LE (c.getLists().models.keptCount(), 3u);
}
