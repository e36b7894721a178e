/*
 * Puts every fault of one table through two downloads: the effect list, fetched by the running
 * monitor, and a single effect archive, fetched by a direct loadEffect call. Each table entry
 * carries the outcome expected of it, so both test bodies branch on that flag instead of being
 * written twice. Faults and redirect targets are set on the fixture server before the connection
 * is made.
 */
#include "ServerTestKit.h"

using namespace server_test_kit;

namespace
{
    struct FaultCase
    {
        // GoogleTest uses this as the test's name suffix, so it must be unique in the table and
        // hold only letters and digits.
        const char* name;
        ServerFault fault;
        bool succeeds;
    };

    // GoogleTest prints a failing parameter through this operator; without it the message would
    // show the raw bytes of the struct.
    std::ostream& operator<< (std::ostream& out, const FaultCase& c) { return out << c.name; }

    // Every fault switch of the fixture server, and whether a download still succeeds under it.
    const FaultCase faultCases[] = {
        { "Empty", ServerFault::empty(), false },
        { "NotFound", ServerFault::notFound(), false },
        { "ServerError", ServerFault::status (500), false },
        { "Stall", ServerFault::stall(), false },
        { "StallAfterHeaders", ServerFault::stallAfterHeaders(), false },
        { "ShortBody", ServerFault::shortBody(), false },
        { "TwoRedirects", ServerFault::redirects (2), true },
        { "TooManyRedirects", ServerFault::redirects (6), false },
        { "RedirectToACopy", ServerFault::redirectTo ("/copy/file"), true },
        { "RedirectToNothing", ServerFault::redirectTo ("/nothing/here"), false },
        { "Drop", ServerFault::drop(), false },
    };

    class ServerFaultTest : public ServerTest, public ::testing::WithParamInterface<FaultCase>
    {
    };
}

// The update falls back to the cached lists whenever the effect list cannot be fetched.
TEST_P (ServerFaultTest, OnTheEffectList)
{
    cacheLists ("Cache");
    // Gives RedirectToACopy a target that answers with the same list, while RedirectToNothing
    // names a path that is not put here.
    server.putText ("/copy/file", sim::effectListJson (models));
    server.setFault (archivePath + "AllKFX3.lst", GetParam().fault);

    auto& connection = connect();
    connection.start();
    ASSERT_TRUE (recorder.waitFor (GetParam().succeeds ? "status Online" : "status Failed"));
    if (! GetParam().succeeds)
    {
        // The cached news is the last thing read, so waiting for it before stop() keeps the counts
        // below from being taken halfway.
        ASSERT_TRUE (recorder.waitFor ("news Cache en"));
    }
    connection.stop();

    // One announcement in either outcome, from the server's list on success and from the cached
    // one on failure.
    EXPECT_EQ (recorder.count ("serverInfo"), 1);
    EXPECT_EQ (recorder.count ("news Server en"), GetParam().succeeds ? 1 : 0);
    EXPECT_EQ (requestsFor (archivePath + "news/TN3Newsnav_e.txt"), GetParam().succeeds ? 1 : 0);
    ASSERT_NE (connection.findModelById (0x6E), nullptr);
}

// A module whose archive cannot be fetched fails, and leaves no local file behind.
TEST_P (ServerFaultTest, OnAnEffectArchive)
{
    const auto& delay = models[0].modules[0];
    server.putFile ("/copy/file", delay.archive());
    server.setFault (effectFolderPath + "DELAY.zip", GetParam().fault);

    auto& connection = connect();
    auto* effect = storeKeeper.findOrCreate (delay.fileName, 0);
    // The local file name is built from this number, hence DELAY_102.kf2 below.
    effect->version = 102;
    EXPECT_EQ (connection.loadEffect (effect), GetParam().succeeds);
    EXPECT_EQ (effect->loadState.load(), GetParam().succeeds ? KfxLoadState::loaded : KfxLoadState::failed);
    EXPECT_EQ (dataFolder.getChildFile ("DELAY_102.kf2").existsAsFile(), GetParam().succeeds);
    if (! GetParam().succeeds)
    {
        EXPECT_EQ (connection.getLastError(), "Unable to download file: " + server.url (effectFolderPath + "DELAY.zip"));
    }
}

INSTANTIATE_TEST_SUITE_P (EveryFaultSwitch, ServerFaultTest, ::testing::ValuesIn (faultCases),
                          [] (const ::testing::TestParamInfo<FaultCase>& param) { return std::string (param.param.name); });
