/*
 * Checks ServerConnection against a local server that can be told to fail in many ways: status and
 * listeners, the language setting, the probe, and the download of texts and files into the cache.
 * Each test gets a temporary data folder and two connections on it, one with ample time-outs and
 * one with short ones for stalled requests. Since both share the cache folder, a download through
 * one can be checked through the other. A failed download throws a ServerStatus and must leave the
 * cached copy as it was.
 */
#include "online/ServerConnection.h"

#include "link/AppSettings.h"

#include "support/FixtureServer.h"
#include "support/TemporaryFolder.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using testing_support::FixtureServer;
using testing_support::ServerFault;

namespace
{
    // Short time-outs, for the tests of a stalled server: it fails a request after about a second.
    ServerTimings shortTimings()
    {
        ServerTimings timings;
        timings.probeTimeoutMs = 1000;
        timings.requestTimeoutMs = 1000;
        timings.requestDeadlineMs = 5000;
        return timings;
    }

    // Time-outs that an answering server never runs out, however loaded the machine.
    ServerTimings ampleTimings()
    {
        ServerTimings timings;
        timings.probeTimeoutMs = testing_support::ampleWaitMs;
        timings.requestTimeoutMs = testing_support::ampleWaitMs;
        return timings;
    }

    // Exposes the status setter that the monitor and the update jobs use.
    class TestConnection : public ServerConnection
    {
    public:
        using ServerConnection::ServerConnection;
        using ServerConnection::setStatus;
    };

    // Keeps every status it is told, in order. The lock lets the calls come from another thread
    // than the one that reads, and heard() returns a copy that can be compared without holding it.
    class RecordingListener : public ConnectionListener
    {
    public:
        void serverStatusChanged (ServerStatus status) override
        {
            const std::scoped_lock lock (mutex);
            statuses.push_back (status);
        }

        std::vector<ServerStatus> heard() const
        {
            const std::scoped_lock lock (mutex);
            return statuses;
        }

    private:
        mutable std::mutex mutex;
        std::vector<ServerStatus> statuses;
    };

    // Takes the length from the string, so zero bytes inside it are kept.
    juce::MemoryBlock bytesOf (const std::string& text) { return { text.data(), text.size() }; }

    class ServerConnectionTest : public ::testing::Test
    {
    protected:
        // A fatal failure here keeps the test body from running against a server that did not
        // start.
        void SetUp() override { ASSERT_TRUE (server.isRunning()); }

        std::unique_ptr<TestConnection> connectTo (const std::string& address, ServerTimings timings = ampleTimings())
        {
            return std::make_unique<TestConnection> (ServerConnection::Config { address, dataFolder, timings });
        }

        // The order of these members matters: the connections are built from the server's address
        // and the data folder, so those come first. Destruction runs backwards, so the connections
        // go before the folder and the server.
        FixtureServer server;
        testing_support::TemporaryFolder temporary { "TN3-test" };
        juce::File dataFolder = temporary.getChildFile ("TN3");
        std::unique_ptr<TestConnection> connection = connectTo (server.address());
        // On the same server and data folder, for the faults that only a time-out ends.
        std::unique_ptr<TestConnection> impatient = connectTo (server.address(), shortTimings());
        const std::string archive = "/archive/KFXM/";
    };
}

TEST_F (ServerConnectionTest, AListenerHearsTheStatusOnceAtRegistrationAndThenOnlyChanges)
{
    RecordingListener listener;
    EXPECT_TRUE (connection->addListener (&listener));
    // A second registration is refused, and the listener does not hear the current status again.
    EXPECT_FALSE (connection->addListener (&listener));
    EXPECT_EQ (listener.heard(), std::vector { ServerStatus::Initial });

    // Setting the status it already has tells nobody; of these four calls only two are heard.
    connection->setStatus (ServerStatus::Initial);
    connection->setStatus (ServerStatus::Updating);
    connection->setStatus (ServerStatus::Updating);
    connection->setStatus (ServerStatus::Online);
    EXPECT_EQ (connection->getStatus(), ServerStatus::Online);
    EXPECT_EQ (listener.heard(), (std::vector { ServerStatus::Initial, ServerStatus::Updating, ServerStatus::Online }));

    RecordingListener late;
    connection->addListener (&late);
    EXPECT_EQ (late.heard(), std::vector { ServerStatus::Online });

    EXPECT_TRUE (connection->removeListener (&listener));
    EXPECT_FALSE (connection->removeListener (&listener));
    connection->setStatus (ServerStatus::NoConnection);
    EXPECT_EQ (listener.heard().size(), 3u);
    EXPECT_EQ (late.heard().back(), ServerStatus::NoConnection);
    // The listener is a local and goes before the fixture's connection does, so it must be taken
    // off first.
    connection->removeListener (&late);
}

TEST_F (ServerConnectionTest, EnglishOnlyWhenTheLanguageSettingIsExactlyEnUnlessTheConfigurationSays)
{
    auto& settings = *getAppSettings()->getUserSettings();
    // The setting is read when the connection is made (a change takes effect at the next start).
    const auto englishWith = [&] { return ServerConnection ({ server.address(), dataFolder, ampleTimings() }).IsEnglish(); };
    settings.removeValue (SettingsKeys::language);
    EXPECT_TRUE (englishWith()); // not set

    // A value that is set must match "en" to the letter; another case or a region suffix is enough
    // to make it false.
    const struct { const char* setting; bool english; } cases[] {
        { "en", true }, { "ja", false }, { "EN", false }, { "en-GB", false }, { "", false },
    };
    for (const auto& c : cases)
    {
        settings.setValue (SettingsKeys::language, c.setting);
        EXPECT_EQ (englishWith(), c.english) << "setting: " << c.setting;
        EXPECT_TRUE (connection->IsEnglish()) << "made before: keeps what it read";
    }

    // The configuration's answer wins over the setting, and is asked every time.
    bool english = false;
    ServerConnection::Config config { server.address(), dataFolder, ampleTimings() };
    // Captured by reference, so changing the variable after the connection is made shows whether
    // the function is asked again.
    config.isEnglish = [&english] { return english; };
    settings.setValue (SettingsKeys::language, "en");
    const ServerConnection configured (config);
    EXPECT_FALSE (configured.IsEnglish());
    english = true;
    EXPECT_TRUE (configured.IsEnglish());
    // Leaves the setting unset, as tests that come later may read the same settings.
    settings.removeValue (SettingsKeys::language);
}

TEST_F (ServerConnectionTest, TheDataFolderEndsWithASeparator)
{
    EXPECT_EQ (connection->getDataFolder(), dataFolder.getFullPathName().toStdString() + "/");
    EXPECT_EQ (connection->getCache().getFolder(), dataFolder.getChildFile ("cache"));

    const auto settings = takeAppSettings(); // released, with its files, when the test ends
    // The shared connection takes no configuration here and uses the user's application data
    // folder instead of the temporary one.
    auto& shared = ServerConnection::getInstance();
    EXPECT_EQ (&shared, &ServerConnection::getInstance());
    EXPECT_EQ (shared.getDataFolder(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName().toStdString() + "/TN3/");
    EXPECT_EQ (shared.getStatus(), ServerStatus::Initial);
}

TEST_F (ServerConnectionTest, TheProbeAsksForTheEffectFolderAndIgnoresTheStatusCode)
{
    EXPECT_EQ (connection->getUrls().effectFolderUrl, server.url ("/archive/KFXM/KFXF3/"));

    server.putText (archive + "KFXF3/DELAY.zip", "zip");
    EXPECT_TRUE (connection->isServerReachable());
    // The probe asks for the folder itself, not for a file inside it, and sends a single request.
    EXPECT_EQ (server.requests(), std::vector<std::string> { "GET /archive/KFXM/KFXF3/" });

    // A 404 is still an answer, and an answer is all that the probe wants.
    server.setFault (archive + "KFXF3/", ServerFault::notFound());
    EXPECT_TRUE (connection->isServerReachable());
    server.setFault (archive + "KFXF3/", ServerFault::redirects (5));
    EXPECT_TRUE (connection->isServerReachable());
    // Five redirects are followed, as the check before shows. The sixth is one too many and counts
    // as no answer.
    server.setFault (archive + "KFXF3/", ServerFault::redirects (6));
    EXPECT_FALSE (connection->isServerReachable());
}

TEST_F (ServerConnectionTest, TheProbeFailsOnARefusedOrStalledServerWithinItsTimeOut)
{
    EXPECT_FALSE (connectTo (server.refusedAddress(), shortTimings())->isServerReachable());

    server.setFault ("*", ServerFault::stall());
    // The counter is unsigned, so the difference below stays right even if it wraps in between.
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (impatient->isServerReachable());
    // Well above the probe time-out of 1000 ms, to leave room for a loaded machine.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u);
}

TEST_F (ServerConnectionTest, ATextIsReturnedAndCachedUnderItsFileName)
{
    server.putText (archive + "AllKFX3.lst", "{\"kfx\": []}");
    server.putText (archive + "news/TN3Newsnav_e.txt", juce::String::fromUTF8 ("{\"news\": \"caf\xc3\xa9\"}"));

    EXPECT_EQ (connection->downloadText (connection->getUrls().archiveBaseUrl, "AllKFX3.lst"), "{\"kfx\": []}");
    EXPECT_EQ (connection->getCache().load ("AllKFX3.lst"), "{\"kfx\": []}");

    // The name may contain a folder. The text is cached under the whole relative name, whereas
    // downloadFile keeps only the last part of the address.
    const auto news = connection->downloadText (connection->getUrls().archiveBaseUrl, "news/TN3Newsnav_e.txt");
    EXPECT_EQ (news, juce::String::fromUTF8 ("{\"news\": \"caf\xc3\xa9\"}"));
    EXPECT_EQ (connection->getCache().load ("news/TN3Newsnav_e.txt"), news);

    EXPECT_EQ (server.requests(), (std::vector<std::string> { "GET /archive/KFXM/AllKFX3.lst", "GET /archive/KFXM/news/TN3Newsnav_e.txt" }));
}

TEST_F (ServerConnectionTest, DownloadedTextIsValidUtf8)
{
    server.putFile (archive + "AppVersion.lst", bytesOf ("\xEF\xBB\xBF{\"v\": \"1\xff\"}"));
    const auto text = connection->downloadText (connection->getUrls().archiveBaseUrl, "AppVersion.lst");
    // The byte order mark at the start is gone, and the stray byte FF has become EF BF BD, the
    // UTF-8 form of the replacement character.
    EXPECT_EQ (text.toStdString(), "{\"v\": \"1\xEF\xBF\xBD\"}");
}

TEST_F (ServerConnectionTest, AFailedTextDownloadThrowsFailedAndKeepsTheCachedCopy)
{
    const std::string name = "ModelVersion2.lst";
    // The server has a good file all along; each fault is laid over it, so that the last step can
    // fetch it.
    server.putText (archive + name, "{\"fresh\": true}");

    const std::vector<std::pair<const char*, ServerFault>> faults {
        { "empty body", ServerFault::empty() },
        { "404 with an HTML body", ServerFault::notFound() },
        { "500", ServerFault::status (500) },
        { "stall", ServerFault::stall() },
        { "stall after the headers", ServerFault::stallAfterHeaders() },
        { "short body", ServerFault::shortBody() },
        { "six redirects", ServerFault::redirects (6) },
        { "redirect to a local file", ServerFault::redirectTo ("file:///etc/hostname") },
        { "dropped connection", ServerFault::drop() },
    };
    for (const auto& [what, fault] : faults)
    {
        SCOPED_TRACE (what);
        // Saved anew for each fault, so that one case cannot spoil the copy that the next one
        // checks.
        ASSERT_TRUE (connection->getCache().save (name, juce::String ("{\"good\": true}")));
        server.setFault (archive + name, fault);
        // Sent through the impatient connection, or each stall would last for the ample time-out.
        EXPECT_THROW (impatient->downloadText (impatient->getUrls().archiveBaseUrl, name), ServerStatus);
        EXPECT_EQ (connection->getCache().load (name), "{\"good\": true}");
    }

    auto refused = connectTo (server.refusedAddress(), shortTimings());
    EXPECT_THROW (refused->downloadText (refused->getUrls().archiveBaseUrl, name), ServerStatus);
    EXPECT_EQ (connection->getCache().load (name), "{\"good\": true}");

    // Within the redirect limit the download succeeds, and only now is the cached copy replaced.
    server.setFault (archive + name, ServerFault::redirects (5));
    EXPECT_EQ (connection->downloadText (connection->getUrls().archiveBaseUrl, name), "{\"fresh\": true}");
    EXPECT_EQ (connection->getCache().load (name), "{\"fresh\": true}");
}

TEST_F (ServerConnectionTest, AThrownFailureIsTheStatusFailed)
{
    try
    {
        connection->downloadText (connection->getUrls().archiveBaseUrl, "missing.lst");
        FAIL() << "no exception";
    }
    catch (ServerStatus status)
    {
        // EXPECT_THROW compares the type alone, so the value of the thrown status is checked here.
        EXPECT_EQ (status, ServerStatus::Failed);
    }
}

TEST_F (ServerConnectionTest, AFileIsCachedUnderTheLastPartOfItsUrl)
{
    // The length is given because the first byte is zero: 2 + 8 + 1 = 11 bytes.
    const auto payload = bytesOf (std::string ("\x00\x01identity\xff", 11));
    server.putFile (archive + "TMX/models/TMX4_identity.bin", payload);
    const auto url = server.url (archive + "TMX/models/TMX4_identity.bin");

    connection->downloadFile (url, false);
    juce::MemoryBlock cached;
    // The folders "TMX/models/" are dropped, so two addresses with the same last part share one
    // cache entry.
    ASSERT_TRUE (connection->getCache().load ("TMX4_identity.bin", cached));
    EXPECT_EQ (cached, payload);
    EXPECT_EQ (server.requestCount (archive + "TMX/models/TMX4_identity.bin"), 1);

    connection->downloadFile (url, true); // cached already: no request
    EXPECT_EQ (server.requestCount (archive + "TMX/models/TMX4_identity.bin"), 1);
    // With false the file is fetched again although a copy is cached.
    connection->downloadFile (url, false);
    EXPECT_EQ (server.requestCount (archive + "TMX/models/TMX4_identity.bin"), 2);
}

TEST_F (ServerConnectionTest, AFailedFileDownloadThrowsFailedAndKeepsTheCachedCopy)
{
    server.putFile (archive + "TMX/allpatch.bin", bytesOf ("fresh"));
    const auto url = server.url (archive + "TMX/allpatch.bin");

    // The faults cover an answer without content, an error status, a body that ends early and one
    // that never comes; none may overwrite the good copy.
    for (const auto& fault : { ServerFault::empty(), ServerFault::notFound(), ServerFault::shortBody(), ServerFault::stallAfterHeaders() })
    {
        ASSERT_TRUE (connection->getCache().save ("allpatch.bin", bytesOf ("good")));
        server.setFault (archive + "TMX/allpatch.bin", fault);
        EXPECT_THROW (impatient->downloadFile (url, false), ServerStatus);
        juce::MemoryBlock cached;
        ASSERT_TRUE (connection->getCache().load ("allpatch.bin", cached));
        EXPECT_EQ (cached, bytesOf ("good"));
    }
}

TEST_F (ServerConnectionTest, OnlyHttpAddressesWithACacheableNameAreFetched)
{
    // Refused for their scheme in either case, for having none, or for a last part that is empty,
    // ".." or begins with a dot and so cannot name a cache file.
    const std::vector<std::string> refused { "file:///etc/hostname", "FILE:///etc/hostname", "ftp://127.0.0.1/x.bin",
                                             "x.bin", "", server.url (archive + "TMX/"), server.url (archive + "TMX/.."),
                                             server.url (archive + "TMX/.hidden") };
    for (const auto& url : refused)
    {
        SCOPED_TRACE (url);
        EXPECT_THROW (connection->downloadFile (url, false), ServerStatus);
        // Refused with true as well, so the address is judged even when a cached copy would do.
        EXPECT_THROW (connection->downloadFile (url, true), ServerStatus);
    }
    EXPECT_TRUE (connection->getCache().findFiles ("").empty());
    // Not even the three addresses on the running server led to a request, so the refusal comes
    // before any contact.
    EXPECT_TRUE (server.requests().empty());
}
