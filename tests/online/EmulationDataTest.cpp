/*
 * Drives the emulation download of ServerConnection against a local test server and checks which
 * models are offered and what lands in the cache folder. The fixture publishes a model list and
 * three files per model. Most tests then call download(), which waits for the asynchronous answer,
 * and read the models back through the connection. A fault has to be set on the server before the
 * download it is meant to hit. The last two tests hold a request open with a stalling server, so
 * that cancelling and tearing down happen while a download is under way.
 */
#include "ServerTestKit.h"

#include "support/TestWaits.h"

#include <thread>

using namespace server_test_kit;

namespace
{
    const std::string emulationList = archivePath + "TMX/EmulatableModel.lst";
    // Limit for one whole download. A wait that runs out yields no value, which is not the same as
    // the answer false.
    constexpr int futureWaitMs = 20000;

    class EmulationDataTest : public ServerTest
    {
    protected:
        void SetUp() override
        {
            ServerTest::SetUp();
            // The addresses in the list come from server.url() with the same paths under which the
            // files are put below, so each link leads to a file.
            server.putText (emulationList, listText ({ "r4", "r6" }));
            for (const char* model : { "r4", "r6" })
                for (const char* file : { ".jpg", ".id", ".pat" })
                    server.putText (filePath (model, file), juce::String ("data of ") + model + file);
        }

        static std::string filePath (const std::string& model, const std::string& extension) { return "/tmx/" + model + extension; }

        // Ids count up from 71 in the order of the names and are written as decimal digits, but
        // the connection reads them as hexadecimal: the first model is found under 0x71, the
        // second under 0x72. A tenth name would get "80", that is 0x80 and not 0x7A.
        std::string listText (const std::vector<std::string>& names) const
        {
            std::string json = "{\"models\": [";
            for (size_t i = 0; i < names.size(); ++i)
            {
                const auto& name = names[i];
                // The comma goes before every entry but the first, so the array never ends with
                // one.
                json += std::string (i > 0 ? ", " : "") + "{\"modelId\": \"" + std::to_string (71 + i) + "\", \"modelName\": \"" + name
                        + "\", \"jpegImage\": \"" + server.url (filePath (name, ".jpg")) + "\", \"identityInfo\": \""
                        + server.url (filePath (name, ".id")) + "\", \"allPatch\": \"" + server.url (filePath (name, ".pat")) + "\"}";
            }
            return json + "]}";
        }

        // Separates a wait that ran out from an answer of false: the first fails the test right
        // here, the second is returned for the caller to judge.
        bool download (ServerConnection& connection)
        {
            const auto result = connection.DownloadEmulations().waitFor (futureWaitMs);
            EXPECT_TRUE (result.has_value());
            return result.value_or (false);
        }

        static std::vector<std::string> namesOf (const std::vector<EmulatableModel*>& models)
        {
            std::vector<std::string> names;
            for (const auto* model : models)
                names.push_back (model->modelName);
            return names;
        }

        // Opens the folder the downloads are saved in, so that a test can seed, inspect or delete
        // cached files without going through the connection.
        CacheFolder cache { dataFolder.getChildFile ("cache") };
    };
}

TEST_F (EmulationDataTest, OnlineTheListAndEveryModelsFilesAreCached)
{
    auto& connection = connect();
    EXPECT_TRUE (download (connection));
    EXPECT_EQ (namesOf (connection.getAvailableEmulations()), (std::vector<std::string> { "r4", "r6" }));
    EXPECT_TRUE (cache.exists ("EmulatableModel.lst"));
    for (const char* file : { "r4.jpg", "r4.id", "r4.pat", "r6.jpg", "r6.id", "r6.pat" })
        EXPECT_TRUE (cache.exists (file)) << file;

    auto* r4 = connection.findEmulatableModel (0x71);
    ASSERT_NE (r4, nullptr);
    EXPECT_EQ (r4->modelName, "r4");
    EXPECT_EQ (r4->identityInfo, server.url ("/tmx/r4.id"));
    EXPECT_EQ (connection.findEmulatableModel (0x99), nullptr);

    // Files once cached are not fetched again; the list is.
    server.clearRequests();
    EXPECT_TRUE (download (connection));
    // Compared whole and in order: the probe of the effect folder, then the list. A request for
    // one of the six model files would make the vectors differ.
    EXPECT_EQ (server.requests(), (std::vector<std::string> { "GET /archive/KFXM/KFXF3/", "GET /archive/KFXM/TMX/EmulatableModel.lst" }));
    EXPECT_EQ (connection.findEmulatableModel (0x71), r4); // the same record stands in
}

TEST_F (EmulationDataTest, AModelWhosePictureFailsIsNotAvailableAndItsOtherFilesAreNotTried)
{
    // The picture is fetched before the other two files. Its failure ends the work on r4, while r6
    // goes on and the download as a whole still answers true.
    server.setFault (filePath ("r4", ".jpg"), ServerFault::notFound());
    auto& connection = connect();
    EXPECT_TRUE (download (connection));

    EXPECT_EQ (namesOf (connection.getAvailableEmulations()), std::vector<std::string> { "r6" });
    EXPECT_EQ (requestsFor (filePath ("r4", ".id")), 0);
    EXPECT_EQ (requestsFor (filePath ("r4", ".pat")), 0);
    // The record stays findable by its id; its flag alone keeps it out of the available models.
    EXPECT_FALSE (connection.findEmulatableModel (0x71)->available);

    // A fresh reading makes it available again until its files fail anew.
    auto* before = connection.findEmulatableModel (0x71);
    server.clearFaults();
    EXPECT_TRUE (download (connection));
    // The second reading updates the record in place, so a pointer taken earlier stays valid.
    EXPECT_EQ (connection.findEmulatableModel (0x71), before);
    EXPECT_EQ (namesOf (connection.getAvailableEmulations()), (std::vector<std::string> { "r4", "r6" }));
}

TEST_F (EmulationDataTest, OfflineTheCachedListIsUsedAndEveryModelCountsAsAvailable)
{
    // None of these models has its files saved here, and r8 is not even on the server, so offline
    // availability cannot come from looking for the files.
    cache.save ("EmulatableModel.lst", juce::String (listText ({ "r4", "r6", "r8" })));
    auto& connection = connect (server.refusedAddress());
    EXPECT_TRUE (download (connection));
    EXPECT_EQ (namesOf (connection.getAvailableEmulations()), (std::vector<std::string> { "r4", "r6", "r8" }));
    EXPECT_TRUE (server.requests().empty());
}

TEST_F (EmulationDataTest, OfflineWithoutACachedListTheAnswerIsFalseAndTheListStays)
{
    auto& connection = connect();
    EXPECT_TRUE (download (connection));
    const auto earlier = connection.getAvailableEmulations();

    // The first download saved the list, so the copy has to go before the offline path can find
    // nothing to read.
    cache.getFile ("EmulatableModel.lst").deleteFile();
    // The fault covers every path and so hits the probe too. With a fault on the list alone the
    // server would still count as reachable.
    server.setFault ("*", ServerFault::drop());
    EXPECT_FALSE (download (connection));
    EXPECT_TRUE (log.contains ("Unable to read cached emulations."));
    // Compares pointers: the very same records are still listed, not just models of the same
    // names.
    EXPECT_EQ (connection.getAvailableEmulations(), earlier);
}

TEST_F (EmulationDataTest, AFailedListDownloadGivesFalseWithoutTheCachedList)
{
    cache.save ("EmulatableModel.lst", juce::String (listText ({ "cached" })));
    // Only the list fails while the probe is still answered. The connection therefore counts as
    // online, and the cached list, though readable, is not used in place of the failed one.
    server.setFault (emulationList, ServerFault::status (503));
    auto& connection = connect();
    EXPECT_FALSE (download (connection));
    EXPECT_TRUE (connection.getAvailableEmulations().empty());
}

TEST_F (EmulationDataTest, AListWithoutModelsEmptiesTheListAndDownloadsNothing)
{
    auto& connection = connect();
    EXPECT_TRUE (download (connection));
    auto* held = connection.findEmulatableModel (0x72);
    ASSERT_NE (held, nullptr);

    // Well-formed JSON without "models" is taken as a list of no models, not as a failure, so the
    // answer is true and the earlier models go.
    server.putText (emulationList, "{\"something\": []}");
    server.clearRequests();
    EXPECT_TRUE (download (connection));
    EXPECT_TRUE (connection.getAvailableEmulations().empty());
    EXPECT_EQ (server.requests().size(), 2u); // the probe and the list
    EXPECT_EQ (held->modelName, "r6");        // still readable by whoever holds it
}

namespace
{
    // Makes sure that a stalled request cannot end by itself during a test: it would take ten
    // times ampleWaitMs, so a download that ends sooner was ended by cancel() or by the connection
    // going.
    ServerTimings patientTimings()
    {
        auto timings = testTimings();
        timings.requestTimeoutMs = 10 * testing_support::ampleWaitMs; // a stalled request would hold for this long
        timings.requestDeadlineMs = 20 * testing_support::ampleWaitMs;
        return timings;
    }

    // Polls every 5 ms until the condition holds or ampleWait has passed. The condition is asked
    // before the deadline, so one that is already true succeeds without a sleep.
    template <typename Condition>
    bool waitUntil (Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + testing_support::ampleWait;
        while (! condition())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }
}

TEST_F (EmulationDataTest, ACancelledDownloadBreaksOffItsStalledRequestAndReadsNoList)
{
    server.setFault (emulationList, ServerFault::stall());
    auto& connection = connect (server.address(), patientTimings());
    const auto download = connection.DownloadEmulations();
    // Cancelling before the request has reached the server would only test a download that had not
    // begun, so the test waits until it is counted.
    ASSERT_TRUE (waitUntil ([this] { return requestsFor (emulationList) == 1; }));
    EXPECT_FALSE (download.waitFor (50).has_value()) << "still waiting for the server";

    download.cancel();
    // The wait is a tenth of the request time-out, so the false can only come from the cancelling.
    EXPECT_EQ (download.waitFor (testing_support::ampleWaitMs), std::optional<bool> (false));
    // Pictures are requested only after the list has been read; their absence shows that it was
    // not.
    for (const char* file : { "r4.jpg", "r6.jpg" })
        EXPECT_FALSE (cache.exists (file)) << file;
}

TEST_F (EmulationDataTest, AConnectionThatGoesCancelsTheDownloadStillRunningAndTheOnesQueued)
{
    server.setFault (emulationList, ServerFault::stall());
    auto& connection = connect (server.address(), patientTimings());
    const auto running = connection.DownloadEmulations();
    const auto queued = connection.DownloadEmulations(); // one download after another
    ASSERT_TRUE (waitUntil ([this] { return requestsFor (emulationList) == 1; }));

    // The recorder is taken off while the connection still exists; after the reset the reference
    // must not be used.
    connection.removeListener (&recorder);
    owned.reset(); // joins the emulation thread
    // A wait of 0 does not block, so both answers must be there as soon as the destructor has
    // returned.
    EXPECT_EQ (running.waitFor (0), std::optional<bool> (false));
    EXPECT_EQ (queued.waitFor (0), std::optional<bool> (false));
    // Still one request: the queued download was answered without reaching the server.
    EXPECT_EQ (requestsFor (emulationList), 1);
}
