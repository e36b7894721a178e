/*
 * Follows an effect from its record to a finished load: the local file is named from base name and
 * version, the archive is downloaded and unpacked if that file is missing, and the file is then
 * read into the record, which ends as loaded or failed. loadEffect does this before it returns,
 * while startLoadingEffect needs polling with waitUntilFinished. The fixture connects before each
 * test, and the test server counts requests, which shows whether a local copy or a download was
 * used.
 */
#include "ServerTestKit.h"

using namespace server_test_kit;

namespace
{
    // An upper limit only; waiting ends as soon as the load does.
    constexpr int loadWaitMs = 20000;

    class EffectLoadingTest : public ServerTest
    {
    protected:
        void SetUp() override
        {
            // The override hides the base version, so that has to be called by hand, and before
            // connect().
            ServerTest::SetUp();
            connect();
        }

        // A record of the connection's store, as the effect-module list makes it.
        KfxEffect& record (const std::string& fileName, uint64_t version = 102, uint32_t expectedId = 0)
        {
            // The store owns the record, so the reference stays with the store's copy and no test
            // deletes it. An expected id of 0 turns the id check off: DELAY loads with 0 as well
            // as with 0x01000010.
            auto* effect = storeKeeper.findOrCreate (fileName, 0);
            effect->version = version;
            effect->expectedId = expectedId;
            return *effect;
        }

        // Looks at most 20000 / 5 = 4000 times and then gives up with false, so a load that hangs
        // fails the test instead of blocking it.
        bool waitUntilFinished (const KfxEffect& effect)
        {
            for (int waited = 0; waited < loadWaitMs; waited += 5)
            {
                if (effect.isLoadFinished())
                    return true;
                juce::Thread::sleep (5);
            }
            return false;
        }

        juce::File localFile (const std::string& name) const { return dataFolder.getChildFile (name); }

        std::string lastError() const { return owned->getLastError(); }

        // The listed version 1.02 is the number 102 in a record, which gives the local name
        // DELAY_102.kf2.
        ListedModule delay { "DELAY.KF2", 0x01000010, "1.02", {} };
    };
}

TEST_F (EffectLoadingTest, TheLocalFileIsNamedByBaseNameAndVersion)
{
    const auto folder = dataFolder.getFile().getFullPathName().toStdString() + "/";
    EXPECT_EQ (owned->getEffectFilePath ("ABC", 3), folder + "ABC_3.kf2");
    // A single dot inside the name is allowed, and a version of 0 is still written out.
    EXPECT_EQ (owned->getEffectFilePath ("A.B", 0), folder + "A.B_0.kf2");
    EXPECT_EQ (owned->getEffectFilePath ("Delay", 10203), folder + "Delay_10203.kf2");

    // A base name from the server or the pedal never makes a path outside the data folder.
    for (const char* name : { "", "../ABC", "..", "a/b", "a\\b", ".hidden", "x..y", "tab\t", "/etc/passwd" })
        EXPECT_EQ (owned->getEffectFilePath (name, 1), "") << name;
    // Length is limited too, and 201 characters are too many.
    EXPECT_EQ (owned->getEffectFilePath (std::string (201, 'A'), 1), "");
}

TEST_F (EffectLoadingTest, LoadStates)
{
    auto& effect = record ("DELAY.KF2");
    const struct
    {
        uint32_t state;
        bool finished;
    } cases[] = { { KfxLoadState::idle, false }, { KfxLoadState::loading, false }, { KfxLoadState::loaded, true }, { KfxLoadState::failed, true } };
    for (const auto& c : cases)
    {
        // Finished means only that no load is pending, so failed counts as well; callers must look
        // at the state to tell success.
        effect.loadState = c.state;
        EXPECT_EQ (effect.isLoadFinished(), c.finished) << c.state;
    }

    // A loaded or failed record is not loaded again.
    for (const auto state : { KfxLoadState::loaded, KfxLoadState::failed })
    {
        effect.loadState = state;
        owned->startLoadingEffect (effect);
        EXPECT_EQ (effect.loadState.load(), state);
    }
    // A load started by mistake would run in the background, so it gets time to reach the server
    // before the requests are counted.
    juce::Thread::sleep (50);
    EXPECT_EQ (requestsFor (effectFolderPath + "DELAY.zip"), 0);
}

TEST_F (EffectLoadingTest, ADownloadedArchiveBecomesTheLocalFileAndIsRead)
{
    auto& effect = record ("DELAY.KF2", 102, 0x01000010);
    owned->startLoadingEffect (effect);
    // The second call finds the record either loading or already loaded. Both must be left alone,
    // so the count of 1 below does not depend on timing.
    owned->startLoadingEffect (effect); // one load only
    // The record may be read only after this, because until then the load is still writing to it.
    ASSERT_TRUE (waitUntilFinished (effect));

    EXPECT_EQ (effect.loadState.load(), KfxLoadState::loaded);
    EXPECT_EQ (requestsFor (effectFolderPath + "DELAY.zip"), 1);
    // The archive's entry lies under a folder; it is written to the local path all the same.
    EXPECT_EQ (effect.path, localFile ("DELAY_102.kf2").getFullPathName().toStdString());
    EXPECT_TRUE (localFile ("DELAY_102.kf2").existsAsFile());
    EXPECT_FALSE (localFile ("KFXF3").exists());
    EXPECT_EQ (effect.effectId, 0x01000010u);
    EXPECT_FALSE (effect.paramHelp.empty());

    // A second record of the same module and version uses the local copy without asking the server.
    KfxEffect again;
    again.fileName = "DELAY.KF2";
    again.version = 102;
    EXPECT_TRUE (owned->loadEffect (&again));
    EXPECT_EQ (requestsFor (effectFolderPath + "DELAY.zip"), 1);
    EXPECT_EQ (again.paramHelp.size(), effect.paramHelp.size()); // emptied before the read
    // Parsing appends help entries, so a repeated load must not let the list grow.
    EXPECT_TRUE (owned->loadEffect (&again));
    EXPECT_EQ (again.paramHelp.size(), effect.paramHelp.size());
}

TEST_F (EffectLoadingTest, TheEffectListsArchiveAddressIsUsedWhenGiven)
{
    server.putFile ("/mirror/DELAY.zip", delay.archive());
    // The list carries its own archive address. With false as the last argument the load is over
    // when the call returns, so the checks below need no waiting.
    owned->processServerInfo (sim::effectListJson ({ { 0x6E, "VORN R8", { delay } } }, server.url ("/mirror/")), false);

    EXPECT_EQ (owned->getKfxUrl(), server.url ("/mirror/"));
    EXPECT_EQ (requestsFor ("/mirror/DELAY.zip"), 1);
    EXPECT_EQ (requestsFor (effectFolderPath + "DELAY.zip"), 0);
    EXPECT_EQ (owned->findModelById (0x6E)->effects.at (0)->loadState.load(), KfxLoadState::loaded);
}

TEST_F (EffectLoadingTest, AFailedLoadDeletesOnlyTheLocalCopy)
{
    // A local copy that does not read is deleted, so that the next run downloads it again.
    ASSERT_TRUE (localFile ("BROKEN_1.kf2").replaceWithText ("not an effect file"));
    // Base name BROKEN and version 1 lead to the file BROKEN_1.kf2 just written. As it exists,
    // this call asks the server for nothing, not even after the read has failed.
    KfxEffect broken;
    broken.fileName = "BROKEN.KF2";
    broken.version = 1;
    EXPECT_FALSE (owned->loadEffect (&broken));
    EXPECT_EQ (broken.loadState.load(), KfxLoadState::failed);
    EXPECT_FALSE (localFile ("BROKEN_1.kf2").exists());
    EXPECT_EQ (requestsFor (effectFolderPath + "BROKEN.zip"), 0);

    // A wrong effect id fails too, and the downloaded copy goes.
    auto& wrongId = record ("DELAY.KF2", 102, 0x7F000000);
    EXPECT_FALSE (owned->loadEffect (&wrongId));
    EXPECT_EQ (lastError(), "Invalid KFX effect ID of DELAY.KF2");
    EXPECT_FALSE (localFile ("DELAY_102.kf2").exists());

    // A name that would leave the data folder is refused before anything is asked or deleted.
    const auto outside = dataFolder.getFile().getSiblingFile ("EVIL_1.kf2");
    ASSERT_TRUE (outside.replaceWithText ("someone else's file"));
    for (const char* name : { "../EVIL.KF2", "..\\EVIL.KF2", "sub/EVIL.KF2", ".EVIL.KF2" })
    {
        KfxEffect evil;
        evil.fileName = name;
        evil.version = 1;
        EXPECT_FALSE (owned->loadEffect (&evil)) << name;
        EXPECT_EQ (evil.loadState.load(), KfxLoadState::failed);
    }
    EXPECT_TRUE (outside.existsAsFile());
    outside.deleteFile();
    // Counts the whole test: neither BROKEN nor the refused names caused a request.
    EXPECT_EQ (server.requests().size(), 1u); // the DELAY archive only
}

TEST_F (EffectLoadingTest, DownloadFailuresAndTheirTexts)
{
    const auto url = [this] (const std::string& name) { return server.url (effectFolderPath + name); };
    // The server answers this request normally, but the body is no archive and so has 0 entries.
    server.putText (effectFolderPath + "HTML.zip", "<html><body>Not here</body></html>");
    // Two entries cannot both be written to the one file path that a load asks for.
    server.putFile (effectFolderPath + "TWO.zip", sim::makeZip ({ { "a.kf2", juce::MemoryBlock ("a", 1) },
                                                                                 { "b.kf2", juce::MemoryBlock ("b", 1) } }));
    {
        juce::ZipFile::Builder empty; // an entry of size 0
        // The builder takes ownership of the stream and deletes it.
        empty.addEntry (new juce::MemoryInputStream ("", 0, false), 9, "e.kf2", juce::Time::getCurrentTime());
        juce::MemoryOutputStream zip;
        empty.writeToStream (zip, nullptr);
        server.putFile (effectFolderPath + "EMPTY.zip", zip.getMemoryBlock());
    }

    // MISSING is never put on the server. The texts are compared by their beginning, since the one
    // for EMPTY is given only in part.
    const struct
    {
        std::string base;
        std::string error;
    } cases[] = {
        { "MISSING", "Unable to download file: " + url ("MISSING.zip") },
        { "HTML", "Unknown format of " + url ("HTML.zip") + " - 0 zip file entries: 0" },
        { "TWO", "Multiple (2) entries in " + url ("TWO.zip") + ". But input path (" + localFile ("TWO_1.kf2").getFullPathName().toStdString()
                     + ") isn't a directory!" },
        { "EMPTY", "KFX file: " }, // every entry skipped: there is no path to read
    };
    for (const auto& c : cases)
    {
        auto& effect = record (c.base + ".KF2", 1);
        EXPECT_FALSE (owned->loadEffect (&effect)) << c.base;
        EXPECT_EQ (effect.loadState.load(), KfxLoadState::failed);
        EXPECT_THAT (lastError(), ::testing::StartsWith (c.error));
        // No file may remain after a failure, or the next load would take it for a finished local
        // copy.
        EXPECT_FALSE (localFile (c.base + "_1.kf2").exists());
    }
}

TEST_F (EffectLoadingTest, AfterAFailedUpdateDownloadsGoAheadWhileTheServerAnswers)
{
    // Without the list the update ends as Failed, while the rest of the server goes on answering.
    server.setFault (archivePath + "AllKFX3.lst", ServerFault::notFound());
    owned->start();
    ASSERT_TRUE (recorder.waitFor ("status Failed"));
    // The update is waited for and then stopped, so that it no longer runs beside the loads below.
    owned->stop();

    auto& effect = record ("DELAY.KF2");
    EXPECT_TRUE (owned->loadEffect (&effect));
    EXPECT_EQ (requestsFor (effectFolderPath + "DELAY.zip"), 1);

    // The download also works when called directly, outside any record.
    const auto files = owned->downloadAndUnzip (server.url (effectFolderPath + "CHORUS.zip"), dataFolder.getFile().getFullPathName().toStdString());
    EXPECT_EQ (files.size(), 1);
}

TEST_F (EffectLoadingTest, InTheFailedStateAnUnreachableServerIsNotAsked)
{
    // Failed is set by a failed update; it is set here on an object whose server refuses connections.
    auto& offline = connect (server.refusedAddress());
    // The status alone does not block downloads, as the test before shows; here the server cannot
    // be reached either, and the text says so without naming an address.
    offline.setStatus (ServerStatus::Failed);

    auto& effect = record ("DELAY.KF2");
    EXPECT_FALSE (offline.loadEffect (&effect));
    EXPECT_EQ (offline.getLastError(), "Unable to download - server is in an error state");

    // A record whose local file exists still loads.
    const auto file = sim::EffectFileBuilder::typical (4, 4, 1).build();
    // The name matches base CHORUS and version 100, so the load finds the file and has no need of
    // the server.
    ASSERT_TRUE (localFile ("CHORUS_100.kf2").replaceWithData (file.getData(), file.getSize()));
    auto& chorus = record ("CHORUS.KF2", 100);
    EXPECT_TRUE (offline.loadEffect (&chorus));
}

TEST_F (EffectLoadingTest, AOneEntryArchiveUnpackedIntoAFolderLandsInsideIt)
{
    // The target is an existing folder here, whereas loadEffect passes the path of a file. That
    // decides whether the entry is put inside the target or written as the target.
    const auto folder = dataFolder.getChildFile ("Temp");
    ASSERT_TRUE (folder.createDirectory());
    server.putFile ("/news/patch.zip", sim::makeZip ({ { "bank/Warm Lead.kptc", juce::MemoryBlock ("patch", 5) } }));

    const auto files = owned->downloadAndUnzip (server.url ("/news/patch.zip"), folder.getFullPathName().toStdString());
    ASSERT_EQ (files.size(), 1);
    // The entry's own folder "bank" is dropped and only the last part of its name is used.
    EXPECT_EQ (files[0], folder.getChildFile ("Warm Lead.kptc"));
    EXPECT_TRUE (files[0].existsAsFile());
    EXPECT_TRUE (folder.isDirectory());

    // An address that is not on the web is refused with an exception, so a local file cannot be
    // fetched this way.
    EXPECT_THROW (owned->downloadAndUnzip ("file:///etc/passwd", folder.getFullPathName().toStdString()), std::runtime_error);
    EXPECT_EQ (owned->getLastError(), "Unable to download - no connection");
}
