/*
 * Packs small zip archives in memory, unpacks them to a temporary folder and compares the returned
 * files, what is on disk and the text of the exception with the expected results. makeZip builds
 * the input, unpack and failureOf run it with one fixed URL that comes back in the error texts,
 * and filesBelowRoot shows what was really written. The last test calls ArchiveUnpacker directly
 * from four threads, which share one archive but no folder.
 */
#include "online/ArchiveUnpacker.h"

#include "link/LocalTimeLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    using Entries = std::vector<std::pair<std::string, std::string>>; // stored name, content

    juce::MemoryBlock makeZip (const Entries& entries, int compression = 9)
    {
        // Held until the return, so the lock covers both the Time made for each entry and the
        // writing of the archive.
        const auto timeLock = lockLocalTime(); // entry dates are local times
        juce::ZipFile::Builder builder;
        // Each stream keeps its own copy of the content, and the builder owns the stream. Months
        // count from 0 here, so every entry is dated 1 January 2024.
        for (const auto& [name, content] : entries)
            builder.addEntry (new juce::MemoryInputStream (content.data(), content.size(), true), compression,
                              juce::String::fromUTF8 (name.c_str()), juce::Time (2024, 0, 1, 0, 0));
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    // The data folder lies one level below root, so a file that escapes from it into root is still
    // found by filesBelowRoot and removed by TearDown.
    class ArchiveUnpackerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = juce::File::createTempFile ("unpack");
            ASSERT_TRUE (root.createDirectory());
            folder = root.getChildFile ("data");
            ASSERT_TRUE (folder.createDirectory());
        }
        void TearDown() override { root.deleteRecursively(); }

        juce::Array<juce::File> unpack (const juce::MemoryBlock& zip, const juce::File& destination,
                                        const ArchiveUnpacker::Limits& limits = {})
        {
            juce::MemoryInputStream in (zip, false);
            return ArchiveUnpacker::unpack (in, "http://host/a.zip", destination.getFullPathName().toStdString(), limits);
        }

        // Turns the outcome into a text that can be compared. Another kind of exception isn't
        // caught here and fails the test by itself.
        std::string failureOf (const juce::MemoryBlock& zip, const juce::File& destination,
                               const ArchiveUnpacker::Limits& limits = {})
        {
            try
            {
                unpack (zip, destination, limits);
            }
            catch (const std::runtime_error& e)
            {
                return e.what();
            }
            return "no failure";
        }

        // Every file below root, as paths relative to it.
        std::vector<std::string> filesBelowRoot() const
        {
            // Hidden files are listed too, so a leftover temporary file would show up; empty
            // folders wouldn't. Directory order isn't fixed, hence the sort.
            std::vector<std::string> names;
            for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
                names.push_back (entry.getFile().getRelativePathFrom (root).toStdString());
            std::sort (names.begin(), names.end());
            return names;
        }

        juce::File root, folder;
    };
}

TEST_F (ArchiveUnpackerTest, OneEntryIsWrittenToTheDestinationWhateverItsName)
{
    const auto target = folder.getChildFile ("DELAY_102.kf2");
    const auto files = unpack (makeZip ({ { "KFXF3/sub/whatever.KF2", "module bytes" } }), target);

    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0], target);
    EXPECT_EQ (target.loadFileAsString(), "module bytes");
    EXPECT_EQ (filesBelowRoot(), std::vector<std::string> { "data/DELAY_102.kf2" });
}

// The target is an existing folder here, so the entry's own name is used, cut to its last part:
// patches/Warm Lead.kptc becomes Warm Lead.kptc.
TEST_F (ArchiveUnpackerTest, OneEntryUnpackedIntoAFolderLandsInsideIt)
{
    const auto files = unpack (makeZip ({ { "patches/Warm Lead.kptc", "patch" } }), folder);

    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0], folder.getChildFile ("Warm Lead.kptc"));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (files[0].loadFileAsString(), "patch");
}

TEST_F (ArchiveUnpackerTest, AnEntryNamedLikeAHomeFolderPathLandsInsideTheFolder)
{
    // The toolkit's getChildFile would read these as paths from the working or a home folder.
    const auto files = unpack (makeZip ({ { "patches/~Lead.kptc", "1" }, { "~root", "2" }, { "~", "3" } }), folder);

    ASSERT_EQ (files.size(), 3);
    EXPECT_EQ (filesBelowRoot(), (std::vector<std::string> { "data/~", "data/~Lead.kptc", "data/~root" }));
    // Returned files keep the order of the archive, where ~Lead.kptc comes first; the list above
    // is sorted and begins with ~.
    EXPECT_EQ (files[0].loadFileAsString(), "1");
    const juce::File strayCopy (juce::File::getCurrentWorkingDirectory().getFullPathName() + "/~Lead.kptc");
    EXPECT_FALSE (strayCopy.exists());
    // A copy left behind by a failed run would make later runs fail as well.
    strayCopy.deleteFile();
}

TEST_F (ArchiveUnpackerTest, EntryNamesAreCutAndUnsafeOnesSkipped)
{
    // Eight entries, three files. Names are cut after the last slash or backslash, which strips
    // the climbing and absolute paths of the first three. The others are skipped: nothing left
    // after the cut, a leading dot, a control character, or no content.
    const auto zip = makeZip ({ { "a/b/one.txt", "1" },
                                { "..\\..\\two.txt", "2" },
                                { "/abs/three.txt", "3" },
                                { "../", "folder entry" },
                                { "x/.hidden", "h" },
                                { "..", "dots" },
                                { "bad\x01name", "c" },
                                { "empty.txt", "" } });
    const auto files = unpack (zip, folder); // no trailing separator

    ASSERT_EQ (files.size(), 3);
    EXPECT_EQ (files[0], folder.getChildFile ("one.txt"));
    EXPECT_EQ (files[1], folder.getChildFile ("two.txt"));
    EXPECT_EQ (files[2], folder.getChildFile ("three.txt"));
    EXPECT_EQ (filesBelowRoot(), (std::vector<std::string> { "data/one.txt", "data/three.txt", "data/two.txt" }));
}

TEST_F (ArchiveUnpackerTest, FailuresAndTheirTexts)
{
    const auto file = folder.getChildFile ("X_1.kf2");
    const auto two = makeZip ({ { "a", "1" }, { "b", "2" } });

    EXPECT_EQ (failureOf (two, file),
               "Multiple (2) entries in http://host/a.zip. But input path (" + file.getFullPathName().toStdString()
                   + ") isn't a directory!");
    EXPECT_EQ (failureOf (juce::MemoryBlock ("<html>404</html>", 16), file),
               "Unknown format of http://host/a.zip - 0 zip file entries: 0");
    EXPECT_EQ (failureOf (juce::MemoryBlock(), file), "Unknown format of http://host/a.zip - 0 zip file entries: 0");

    ArchiveUnpacker::Limits fewEntries;
    fewEntries.maxEntries = 1;
    EXPECT_EQ (failureOf (two, folder, fewEntries), "Too many entries (2) in http://host/a.zip");

    ArchiveUnpacker::Limits smallEntries;
    smallEntries.maxEntryBytes = 4;
    EXPECT_EQ (failureOf (makeZip ({ { "big", "12345" } }), file, smallEntries), "Entry too large in http://host/a.zip: big");

    ArchiveUnpacker::Limits smallTotal;
    // Each entry fits by itself, but 3 + 3 = 6 bytes pass the total of 5 with the second one.
    smallTotal.maxTotalBytes = 5;
    EXPECT_EQ (failureOf (makeZip ({ { "a", "123" }, { "b", "456" } }), folder, smallTotal),
               "Archive too large when unpacked: http://host/a.zip");
    EXPECT_TRUE (folder.getChildFile ("a").existsAsFile()); // written before the cap was reached

    EXPECT_EQ (failureOf (makeZip ({ { "a", "1" } }), juce::File()),
               "Unable to save uncompressed data to file: ");
    EXPECT_FALSE (file.exists());
}

TEST_F (ArchiveUnpackerTest, AnEntryShorterThanItsStatedSizeLeavesTheEarlierFile)
{
    const auto target = folder.getChildFile ("M_1.kf2");
    ASSERT_TRUE (target.replaceWithText ("earlier"));

    // A stored entry whose central-directory record states more bytes than it holds.
    auto zip = makeZip ({ { "m", "abc" } }, 0);
    auto* bytes = static_cast<uint8_t*> (zip.getData());
    bool patched = false;
    // The fixed part of a central-directory record takes 46 bytes, so the loop bound keeps offset
    // 24 inside the block. Sizes are little-endian: setting the low byte turns 3 into 200, while
    // the entry still holds just abc.
    for (size_t i = 0; i + 46 <= zip.getSize(); ++i)
        if (bytes[i] == 0x50 && bytes[i + 1] == 0x4B && bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02)
        {
            bytes[i + 24] = 200; // uncompressed size
            patched = true;
        }
    // Without this check, a search that found no record would go on to test an untouched archive.
    ASSERT_TRUE (patched);

    EXPECT_EQ (failureOf (zip, target), "Unable to uncompress http://host/a.zip");
    EXPECT_EQ (target.loadFileAsString(), "earlier");
    EXPECT_EQ (filesBelowRoot(), std::vector<std::string> { "data/M_1.kf2" }); // no temporary left
}

TEST_F (ArchiveUnpackerTest, ATargetIsReplacedWhole)
{
    // The new content has 3 bytes, far fewer than the old, so writing over the file in place would
    // leave the old tail behind.
    const auto target = folder.getChildFile ("M_2.kf2");
    ASSERT_TRUE (target.replaceWithText ("a much longer earlier content"));
    unpack (makeZip ({ { "m", "new" } }), target);
    EXPECT_EQ (target.loadFileAsString(), "new");

    // The destination's missing folders are made.
    const auto deeper = folder.getChildFile ("new/folder/M_3.kf2");
    unpack (makeZip ({ { "m", "x" } }), deeper);
    EXPECT_EQ (deeper.loadFileAsString(), "x");
}

// Whichever separator comes last decides, slash or backslash. A name that ends with one has no
// file name and gives an empty string.
TEST (ArchiveUnpacker, EntryFileNames)
{
    EXPECT_EQ (ArchiveUnpacker::entryFileName ("a/b\\c.kf2"), "c.kf2");
    EXPECT_EQ (ArchiveUnpacker::entryFileName ("a\\b/c"), "c");
    EXPECT_EQ (ArchiveUnpacker::entryFileName ("plain"), "plain");
    EXPECT_EQ (ArchiveUnpacker::entryFileName ("dir/"), "");
}

// Effect loaders unpack side by side; opening an archive reads each entry's date as a local time, which
// must not race in the C library's time-zone state (seen by ThreadSanitizer whatever symbols it has).
TEST_F (ArchiveUnpackerTest, ArchivesAreUnpackedOnSeveralThreadsAtOnce)
{
    const auto zip = makeZip ({ { "one.txt", "1" }, { "two.txt", "2" }, { "three.txt", "3" } });
    constexpr int threadCount = 4;
    constexpr int rounds = 20;

    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        const auto into = folder.getChildFile ("t" + juce::String (t));
        ASSERT_TRUE (into.createDirectory());
        // The folder is copied for each thread, since the loop variable ends with its round; zip
        // and failures are shared by reference and live until the threads are joined.
        threads.emplace_back ([&zip, into, &failures]
        {
            for (int round = 0; round < rounds; ++round)
            {
                juce::MemoryInputStream in (zip, false);
                if (ArchiveUnpacker::unpack (in, "http://host/a.zip", into.getFullPathName().toStdString(), {}).size() != 3)
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failures.load(), 0);
    // Every round writes the same three names again, so 20 rounds still leave 3 files in each of 4
    // folders, 12 in all.
    EXPECT_EQ (filesBelowRoot().size(), static_cast<size_t> (threadCount * 3));
}
