/*
 * Checks the on-disk cache at two levels: CacheFolder in a fresh temporary folder for each test,
 * then the static Cache calls, which use the application's data folder. Tests save under a key,
 * read back through load and in places compare the raw file as well, since text gets a closing
 * zero byte on disk that load hides. Others use bad keys, failing writes and folders in place of
 * entries, and check that the earlier state is still there.
 */
#include "online/Cache.h"
#include "online/ServerConnection.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

namespace
{
    // size() counts zero bytes too, so binary content is passed as a std::string made with an
    // explicit length; a plain literal would stop at its first zero.
    juce::MemoryBlock bytesOf (const std::string& text) { return { text.data(), text.size() }; }

    juce::MemoryBlock fileBytes (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // cache is built from root and must stay declared after it. Its folder sits inside root and
    // isn't created here, so tests can see the first write make it and can look for files that
    // ended up beside it.
    class CacheFolderTest : public ::testing::Test
    {
    protected:
        testing_support::TemporaryFolder root { "cache-test" };
        CacheFolder cache { root.getChildFile ("cache") };
    };
}

TEST_F (CacheFolderTest, TextEntriesEndWithOneZeroByteAndLoadBack)
{
    ASSERT_TRUE (cache.save ("abc.lst", juce::String ("abc")));
    EXPECT_EQ (fileBytes (cache.getFile ("abc.lst")), bytesOf (std::string ("abc", 4)));
    EXPECT_EQ (cache.load ("abc.lst"), "abc");

    ASSERT_TRUE (cache.save ("empty.lst", juce::String()));
    // Empty text still gives a file of one byte, so the entry exists; an empty block, in contrast,
    // is refused.
    EXPECT_EQ (fileBytes (cache.getFile ("empty.lst")), bytesOf (std::string (1, '\0')));
    EXPECT_EQ (cache.load ("empty.lst"), "");
    EXPECT_TRUE (cache.exists ("empty.lst"));

    const auto japanese = juce::String::fromUTF8 ("\xe3\x83\x87\xe3\x82\xa3\xe3\x83\xac\xe3\x82\xa4");
    ASSERT_TRUE (cache.save ("ja.txt", japanese));
    EXPECT_EQ (cache.load ("ja.txt"), japanese);
}

TEST_F (CacheFolderTest, TextLoadStopsAtTheFirstZeroAndRepairsBadUtf8)
{
    ASSERT_TRUE (cache.save ("bytes.txt", bytesOf (std::string ("ab\0cd", 5))));
    EXPECT_EQ (cache.load ("bytes.txt"), "ab");

    // The literal is split because b is a hex digit and would be read as part of the escape. The
    // lone FF byte comes back as U+FFFD, which is EF BF BD in UTF-8.
    ASSERT_TRUE (cache.save ("bad.txt", bytesOf ("a\xff" "b")));
    const auto text = cache.load ("bad.txt");
    EXPECT_TRUE (text.toStdString() == "a\xEF\xBF\xBD" "b") << text;
}

TEST_F (CacheFolderTest, ByteEntriesAreKeptUnchangedAndAppendedOnLoad)
{
    const auto payload = bytesOf (std::string ("\x00\x01\x02\xff", 4));
    ASSERT_TRUE (cache.save ("data.bin", payload));
    EXPECT_EQ (fileBytes (cache.getFile ("data.bin")), payload);

    // load adds to what the block already holds: 2 + 4 = 6 bytes. When the entry is missing it
    // returns false and leaves the block alone.
    auto out = bytesOf ("xy");
    ASSERT_TRUE (cache.load ("data.bin", out));
    EXPECT_EQ (out, bytesOf (std::string ("xy\x00\x01\x02\xff", 6)));

    auto untouched = bytesOf ("xy");
    EXPECT_FALSE (cache.load ("missing.bin", untouched));
    EXPECT_EQ (untouched, bytesOf ("xy"));
    EXPECT_EQ (cache.load ("missing.bin"), "");
}

TEST_F (CacheFolderTest, AnEmptyBlockWritesNothing)
{
    EXPECT_FALSE (cache.save ("none.bin", juce::MemoryBlock()));
    EXPECT_FALSE (cache.exists ("none.bin"));

    ASSERT_TRUE (cache.save ("kept.bin", bytesOf ("old")));
    EXPECT_FALSE (cache.save ("kept.bin", juce::MemoryBlock()));
    EXPECT_EQ (fileBytes (cache.getFile ("kept.bin")), bytesOf ("old"));
}

TEST_F (CacheFolderTest, AShorterEntryReplacesALongerOneWhole)
{
    ASSERT_TRUE (cache.save ("list.lst", juce::String ("a much longer content")));
    ASSERT_TRUE (cache.save ("list.lst", juce::String ("short")));
    EXPECT_EQ (fileBytes (cache.getFile ("list.lst")), bytesOf (std::string ("short", 6)));
}

TEST_F (CacheFolderTest, TheFirstWriteCreatesTheFoldersOfItsKey)
{
    EXPECT_FALSE (cache.getFolder().exists());
    ASSERT_TRUE (cache.save ("news/TN3Newsnav_e.txt", juce::String ("{}")));
    EXPECT_TRUE (cache.getFolder().getChildFile ("news").isDirectory());
    EXPECT_EQ (cache.load ("news/TN3Newsnav_e.txt"), "{}");

    // A folder is no entry.
    EXPECT_FALSE (cache.exists ("news"));
    EXPECT_EQ (cache.load ("news"), "");
    juce::MemoryBlock out;
    EXPECT_FALSE (cache.load ("news", out));
}

TEST_F (CacheFolderTest, KeysThatLeaveTheFolderOrHideFilesAreRefused)
{
    ASSERT_TRUE (cache.save ("inside.lst", juce::String ("x")));
    // Two dots in a row are enough for a refusal: x..y fails though it names no parent folder,
    // while a.b.c further down is accepted. A backslash, a line break, an empty path part and a
    // hidden name, in the folder or below it, are refused too.
    const std::vector<std::string> refused { "", ".", "..", "../outside.lst", "news/../../outside.lst", "/etc/passwd",
                                             "news//a.txt", "news/", ".hidden", "news/.hidden", "a\\b", "a\nb", "x..y",
                                             "bad\xff" "utf8", std::string (300, 'a') };
    for (const auto& key : refused)
    {
        SCOPED_TRACE ("key \"" + key + "\"");
        EXPECT_FALSE (CacheFolder::isValidKey (key));
        EXPECT_FALSE (cache.save (key, juce::String ("escaped")));
        EXPECT_FALSE (cache.save (key, bytesOf ("escaped")));
        EXPECT_FALSE (cache.exists (key));
        EXPECT_EQ (cache.getFile (key), juce::File());
        EXPECT_EQ (cache.load (key), "");
    }
    EXPECT_FALSE (root.getChildFile ("outside.lst").exists());
    EXPECT_EQ (cache.findFiles ("").size(), 1u);

    for (const std::string key : { "AllKFX3.lst", "news/TN3Newsnav_j.txt", "_Emulation_Backup_1", "a.b.c" })
        EXPECT_TRUE (CacheFolder::isValidKey (key)) << key;

    // A name that begins with "~" is a name in the folder, not a path from a home folder.
    for (const std::string key : { "~pic.png", "news/~x.txt" })
    {
        EXPECT_TRUE (cache.save (key, juce::String ("tilde"))) << key;
        // The expected path is joined as text, because getChildFile would not read ~pic.png as a
        // plain name.
        EXPECT_EQ (cache.getFile (key).getFullPathName(), root.getChildFile ("cache").getFullPathName() + "/" + key.c_str());
        EXPECT_EQ (cache.load (key), "tilde") << key;
    }
}

TEST_F (CacheFolderTest, AFailedWriteKeepsTheOldEntryAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE (cache.save ("list.lst", juce::String ("good")));

    {
        // Writes fail past 64 KiB, as on a full disk.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit previous {};
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
        rlimit limited = previous;
        // Only the soft limit goes down, so the process may raise it again afterwards.
        limited.rlim_cur = 64 * 1024;
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);

        // Four characters repeated 256 Ki times make 1 MiB, sixteen times the limit.
        EXPECT_FALSE (cache.save ("list.lst", juce::String::repeatedString ("new ", 256 * 1024)));

        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    EXPECT_TRUE (cache.load ("list.lst") == "good"); // (a failure here would print a megabyte)

    // An exception from the writer passes through write to the caller, and the half-written text
    // is dropped. The return after the throw is never reached; it gives the lambda its bool result
    // type.
    EXPECT_THROW (cache.write ("list.lst", [] (juce::OutputStream& stream)
                               {
                                   stream.writeText ("half", false, false, nullptr);
                                   throw std::runtime_error ("writer failed");
                                   return true;
                               }),
                  std::runtime_error);
    EXPECT_EQ (cache.load ("list.lst"), "good");

    juce::StringArray names;
    // This search doesn't skip hidden files, so a temporary file with a leading dot would be
    // listed.
    for (const auto& file : cache.getFolder().findChildFiles (juce::File::findFiles, false, "*"))
        names.add (file.getFileName());
    EXPECT_EQ (names, juce::StringArray ("list.lst"));
}

TEST_F (CacheFolderTest, AKeyNamingAFolderIsNotReplacedByAFile)
{
    ASSERT_TRUE (cache.save ("news/TN3Newsnav_e.txt", juce::String ("{}")));
    EXPECT_FALSE (cache.save ("news", juce::String ("x")));
    EXPECT_TRUE (cache.getFolder().getChildFile ("news").isDirectory());
    EXPECT_EQ (cache.load ("news/TN3Newsnav_e.txt"), "{}");
    EXPECT_TRUE (cache.findFiles ("").empty());
}

TEST_F (CacheFolderTest, FindFilesMatchesThePrefixExactlyInTheFolderItself)
{
    EXPECT_TRUE (cache.findFiles ("").empty()); // no folder yet

    // Of these five candidates one matches: the others differ in case, lie in a subfolder, are a
    // folder themselves, or have another name.
    ASSERT_TRUE (cache.save ("_Emulation_Backup_TMX", bytesOf ("1")));
    ASSERT_TRUE (cache.save ("_emulation_backup_lower", bytesOf ("2")));
    ASSERT_TRUE (cache.save ("news/_Emulation_Backup_inside", bytesOf ("3")));
    ASSERT_TRUE (cache.getFolder().getChildFile ("_Emulation_Backup_folder").createDirectory());
    ASSERT_TRUE (cache.save ("AllKFX3.lst", juce::String ("x")));

    const auto found = cache.findFiles ("_Emulation_Backup_");
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].getFileName(), "_Emulation_Backup_TMX");

    juce::StringArray all;
    for (const auto& file : cache.findFiles (""))
        all.add (file.getFileName());
    // Case counts in this sort, which goes by character code: A comes before _, and E before e.
    all.sort (false);
    EXPECT_EQ (all, juce::StringArray ({ "AllKFX3.lst", "_Emulation_Backup_TMX", "_emulation_backup_lower" }));
}

TEST_F (CacheFolderTest, GetFileNamesTheEntryWhetherOrNotItExists)
{
    const auto file = cache.getFile ("never-saved.bin");
    EXPECT_EQ (file, cache.getFolder().getChildFile ("never-saved.bin"));
    EXPECT_FALSE (file.exists());
}

TEST (Cache, TheProcessCacheLivesInTheDataFolder)
{
    const auto dataFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("TN3");
    EXPECT_EQ (ServerConnection::getDefaultDataFolder(), dataFolder);
    EXPECT_EQ (Cache::getFolder(), dataFolder.getChildFile ("cache"));

    Cache::Save ("_Metadata_Backup_test", juce::MemoryBlock ("abc", 3));
    EXPECT_TRUE (Cache::Exists ("_Metadata_Backup_test"));
    EXPECT_EQ (Cache::GetFile ("_Metadata_Backup_test"), dataFolder.getChildFile ("cache/_Metadata_Backup_test"));
    juce::MemoryBlock out;
    EXPECT_TRUE (Cache::Load ("_Metadata_Backup_test", out));
    EXPECT_EQ (out, juce::MemoryBlock ("abc", 3));
    // The count holds only while the data folder has no other entry with this prefix.
    EXPECT_EQ (Cache::FindFiles ("_Metadata_Backup_").size(), 1u);

    Cache::Save ("text.lst", juce::String ("hello"));
    EXPECT_EQ (Cache::Load ("text.lst"), "hello");
    // The callback writes three bytes and no closing zero, so Load must also accept text that
    // simply ends with the file.
    Cache::Write ("written.bin", [] (juce::OutputStream& stream) { return stream.writeText ("raw", false, false, nullptr); });
    EXPECT_EQ (Cache::Load ("written.bin"), "raw");

    dataFolder.deleteRecursively();
}
