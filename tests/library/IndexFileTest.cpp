/*
 * Checks the stream reader and the loading and saving of the index built on such streams: trees
 * come back as written, malformed bytes are refused, and a file that cannot be read is moved
 * aside. samplePool supplies the reference tree and streamOf its bytes, while the small string
 * helpers build streams by hand so that a single piece can be wrong. The IndexFile tests use real
 * files in a temporary folder. Their steps depend on order, since a load can rename or delete what
 * the next step looks at.
 */
#include "library/BoundedValueTreeReader.h"
#include "library/IndexFile.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include <sys/stat.h>

namespace
{
    const juce::Identifier poolRoot ("PoolRoot");

    // Mixes value kinds on purpose: int, 64-bit int, double, bool, text, array and binary, with a
    // non-ASCII name and two levels of children, so a round trip exercises many branches of the
    // reader.
    juce::ValueTree samplePool()
    {
        juce::ValueTree root (poolRoot);
        root.setProperty ("name", "root", nullptr).setProperty ("GroupCount", 3, nullptr);
        juce::ValueTree group ("PatchGroup");
        group.setProperty ("name", juce::String::fromUTF8 ("Gr\xC3\xBCn"), nullptr).setProperty ("isBackup", 1, nullptr);
        for (int i = 0; i < 3; ++i)
        {
            juce::ValueTree patch ("Patch");
            patch.setProperty ("name", "P" + juce::String (i), nullptr).setProperty ("filename", "P" + juce::String (i) + "-1.kptc", nullptr);
            group.appendChild (patch, nullptr);
        }
        root.appendChild (group, nullptr);
        root.setProperty ("misc", juce::Array<juce::var> { 1, 2.5, juce::var (juce::int64 (1) << 40), true, "t" }, nullptr);
        root.setProperty ("blob", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);
        return root;
    }

    juce::MemoryBlock streamOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    // Stream pieces, as writeToStream lays them out.
    std::string text (const std::string& s) { return s + std::string (1, '\0'); }
    // A length byte, then the value's bytes from the lowest up, without leading zeros: 0 gives the
    // single byte 00, 5 gives 01 05, and 300 gives 02 2C 01.
    std::string compressed (uint32_t value)
    {
        std::string bytes;
        for (; value > 0; value >>= 8)
            bytes += static_cast<char> (value & 0xFF);
        return std::string (1, static_cast<char> (bytes.size())) + bytes;
    }
    // The size counts the type marker and the four bytes of the int, hence 5. intVar (1) is 01 05
    // 01 01 00 00 00.
    std::string intVar (uint8_t value) { return compressed (5) + "\x01" + std::string (1, static_cast<char> (value)) + std::string (3, '\0'); }
    // The loop stops at eight bytes and not when the bits run out, as compressed does: a double
    // such as 2.5 has zero bytes at its low end that must be written too.
    std::string doubleVar (double value)
    {
        std::string bytes;
        for (auto bits = std::bit_cast<uint64_t> (value); bytes.size() < 8; bits >>= 8)
            bytes += static_cast<char> (bits & 0xFF);
        return compressed (9) + "\x04" + bytes;
    }
    // The size of 1 covers the type marker alone; no data follows.
    const std::string emptyBinary = compressed (1) + "\x08";

    // The length comes from the string's size, so zero bytes inside the stream are passed on.
    // Without a root argument the root's type is left open.
    std::optional<juce::ValueTree> readBytes (const std::string& bytes, const juce::Identifier& root = {})
    {
        return readBoundedValueTree (bytes.data(), bytes.size(), root);
    }
}

TEST (BoundedValueTreeReader, ReadsExactlyWhatTheToolkitWrites)
{
    const auto tree = samplePool();
    const auto bytes = streamOf (tree);
    const auto read = readBoundedValueTree (bytes.getData(), bytes.getSize(), poolRoot);
    ASSERT_TRUE (read.has_value());
    EXPECT_TRUE (read->isEquivalentTo (tree));
    // Comparing bytes is stricter than comparing trees: it also shows that the values kept their
    // types and order.
    EXPECT_EQ (streamOf (*read), bytes);
    // The toolkit's own reader agrees.
    EXPECT_TRUE (juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()).isEquivalentTo (*read));
}

TEST (BoundedValueTreeReader, RefusesHostileAndDamagedStreams)
{
    const auto good = streamOf (samplePool());
    const std::string goodBytes (static_cast<const char*> (good.getData()), good.getSize());

    // Each of the 100000 levels has no properties and one child, and the innermost has neither.
    // The stream is thus complete and well formed, and depth is the one reason to refuse it.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += text ("PatchGroup") + compressed (0) + compressed (1);
    deep += text ("Patch") + compressed (0) + compressed (0);

    // The high bit of a count's length byte is its sign, so 81 01 means -1; 04 FF FF FF 7F is
    // 2147483647. The literal "\x05" "ab" is split because a hex escape would otherwise swallow
    // the letters after it. A property set twice would collapse into one in the tree, so writing
    // it back would give a shorter stream.
    const struct { const char* what; std::string bytes; } cases[] = {
        { "empty", "" },
        { "truncated", goodBytes.substr (0, goodBytes.size() - 7) },
        { "trailing bytes", goodBytes + "x" },
        { "nested past the depth cap (the toolkit's reader overflows the stack)", deep },
        { "a property count beyond the bytes (the toolkit loops for minutes)", text ("PoolRoot") + "\x04\xFF\xFF\xFF\x7F" },
        { "a child count beyond the bytes (the toolkit reserves gigabytes)", text ("PoolRoot") + compressed (0) + "\x04\xFF\xFF\xFF\x7F" },
        { "a negative count", text ("PoolRoot") + "\x81\x01" + compressed (0) },
        { "a compressed int of 5 bytes", text ("PoolRoot") + "\x05\x01\x00\x00\x00\x00" + compressed (0) },
        { "an empty type", text ("") + compressed (0) + compressed (0) },
        { "a var longer than the bytes", text ("PoolRoot") + compressed (1) + text ("name") + "\x04\xFF\xFF\xFF\x00" },
        { "an int of the wrong size", text ("PoolRoot") + compressed (1) + text ("n") + compressed (3) + "\x01\x01\x02" + compressed (0) },
        { "a text without its zero", text ("PoolRoot") + compressed (1) + text ("n") + compressed (3) + "\x05" "ab" + compressed (0) },
        { "a text that is not UTF-8", text ("PoolRoot") + compressed (1) + text ("n") + compressed (3) + "\x05\xFF" + std::string (1, '\0') + compressed (0) },
        { "an unterminated type", "PoolRoot" },
        // What would not be written back the same, or what the toolkit cannot compare.
        { "a property set twice to an empty binary (the toolkit then compares through a null pointer)",
          text ("PoolRoot") + compressed (2) + text ("b") + emptyBinary + text ("b") + emptyBinary + compressed (0) },
        { "a property set twice", text ("PoolRoot") + compressed (2) + text ("n") + intVar (1) + text ("n") + intVar (2) + compressed (0) },
        { "an empty binary", text ("PoolRoot") + compressed (1) + text ("b") + emptyBinary + compressed (0) },
        { "a double that is not a number", text ("PoolRoot") + compressed (1) + text ("d") + doubleVar (std::nan ("")) + compressed (0) },
        { "an infinite double", text ("PoolRoot") + compressed (1) + text ("d") + doubleVar (-HUGE_VAL) + compressed (0) },
        { "a count in a longer form than the toolkit writes", text ("PoolRoot") + "\x02\x01\x00" + text ("n") + intVar (1) + compressed (0) },
        { "a zero count with a sign", text ("PoolRoot") + "\x80" + compressed (0) },
    };
    // No root type is passed, so a refusal comes from the bytes themselves and not from a name
    // that does not match.
    for (const auto& c : cases)
        EXPECT_FALSE (readBytes (c.bytes).has_value()) << c.what;
    // The same pieces in the toolkit's form are read.
    EXPECT_TRUE (readBytes (text ("PoolRoot") + compressed (2) + text ("n") + intVar (1) + text ("d") + doubleVar (2.5) + compressed (0)).has_value());

    // The root's type is checked.
    EXPECT_TRUE (readBytes (goodBytes, poolRoot).has_value());
    // These bytes were accepted just above, so the other root name alone causes the refusal.
    EXPECT_FALSE (readBytes (goodBytes, juce::Identifier ("ClipRoot")).has_value());
    // A size cap.
    EXPECT_FALSE (readBoundedValueTree (good.getData(), good.getSize(), {}, { .maxBytes = good.getSize() - 1 }).has_value());
}

TEST (IndexFile, SavesByRenameAndLoadsBack)
{
    testing_support::TemporaryFolder folder;
    const auto file = folder.getChildFile ("PatchPool.db");

    // Before the first save the outcome is missing, which is kept apart from a file that exists
    // but cannot be read.
    EXPECT_EQ (IndexFile::load (file, poolRoot).outcome, IndexFile::LoadOutcome::missing);
    ASSERT_TRUE (IndexFile::save (file, samplePool()));
    const auto loaded = IndexFile::load (file, poolRoot);
    ASSERT_EQ (loaded.outcome, IndexFile::LoadOutcome::loaded);
    EXPECT_TRUE (loaded.tree.isEquivalentTo (samplePool()));

    // Only the index is left in the folder: the temporary sibling was renamed over it.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // The temporary sibling is a hidden file, which the count above leaves out. This one includes
    // hidden files, so a leftover would make it 2.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (IndexFile, AFailedSaveKeepsTheOldIndex)
{
    testing_support::TemporaryFolder folder;
    const auto file = folder.getChildFile ("PatchPool.db");
    ASSERT_TRUE (IndexFile::save (file, samplePool()));
    const auto before = file.loadFileAsString();

    // A folder that cannot be written to (as root, permissions do not stop writes: a name that is a
    // folder stands in for the failure there).
    ::chmod (folder.getFile().getFullPathName().toRawUTF8(), 0500);
    // An empty root differs from the sample, so a save that went through would change the file's
    // contents.
    juce::ValueTree other (poolRoot);
    // The result is kept and not asserted at once: the folder must get its permissions back before
    // a failed check can end the test.
    const bool savedReadOnly = IndexFile::save (file, other);
    ::chmod (folder.getFile().getFullPathName().toRawUTF8(), 0700);
    if (savedReadOnly)
    {
        // Running as root: a target that is a folder cannot be replaced by a file.
        const auto asFolder = folder.getChildFile ("Folder.db");
        ASSERT_TRUE (asFolder.createDirectory());
        EXPECT_FALSE (IndexFile::save (asFolder, other));
        EXPECT_TRUE (asFolder.isDirectory());
        // The save above went through and replaced the index with the empty root, so the sample is
        // put back for the checks at the end.
        ASSERT_TRUE (IndexFile::save (file, samplePool()));
    }
    else
    {
        EXPECT_EQ (file.loadFileAsString(), before);
    }
    // An invalid tree is refused before it can cost the existing index, which the next line still
    // loads.
    EXPECT_FALSE (IndexFile::save (file, juce::ValueTree()));
    EXPECT_EQ (IndexFile::load (file, poolRoot).outcome, IndexFile::LoadOutcome::loaded);
}

TEST (IndexFile, AnUnreadableIndexIsSetAsideByteForByte)
{
    testing_support::TemporaryFolder folder;
    const auto file = folder.getChildFile ("PatchPool.db");

    // Three ways to be unreadable: bytes that are no stream, a well-formed stream whose root has
    // another type, and a file of no bytes.
    for (const std::string& bytes : { std::string ("garbage"), text ("ClipRoot") + compressed (0) + compressed (0), std::string() })
    {
        // The empty file needs create(), because replaceWithData with zero bytes deletes the file
        // and the load would then report it missing.
        if (bytes.empty())
        {
            ASSERT_TRUE (file.create());
        }
        else
        {
            ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        }

        const auto result = IndexFile::load (file, poolRoot);
        ASSERT_EQ (result.outcome, IndexFile::LoadOutcome::setAside);
        // The file was moved and not copied, which also frees the name for the next round and for
        // the FIFO below, as mkfifo fails on a name in use.
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (result.setAsideAs.getFileName().startsWith ("PatchPool.db.unreadable-"));
        EXPECT_EQ (result.setAsideAs.getParentDirectory(), folder.getFile());
        juce::MemoryBlock kept;
        ASSERT_TRUE (result.setAsideAs.loadFileAsData (kept));
        // Compared with the size included, so zero bytes in the second sample count as well.
        EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), bytes);
    }

    // A FIFO in the index's place is not opened (that would wait for a writer); it is set aside.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (IndexFile::load (file, poolRoot).outcome, IndexFile::LoadOutcome::setAside);
    EXPECT_FALSE (file.exists());
}

TEST (IndexFile, LoadingDeletesTheTemporariesAKilledSaveLeftAndNothingElse)
{
    testing_support::TemporaryFolder folder;
    const auto file = folder.getChildFile ("PatchPool.db");
    const auto keep = folder.getChildFile ("keep.kptc");
    ASSERT_TRUE (keep.replaceWithText ("a user's file"));

    // The name the toolkit gives the temporary sibling of a save, and the same with a counter.
    const auto temporaryOfASave = juce::TemporaryFile (file, juce::TemporaryFile::useHiddenFile).getFile();
    // The TemporaryFile object is already gone and just its path is kept, so the loop below
    // creates the file itself. The other two names spell out the hexadecimal part, without and
    // with a counter.
    const juce::File leftovers[] = { temporaryOfASave, folder.getChildFile (".PatchPool_temp7f3a.db"),
                                     folder.getChildFile (".PatchPool_temp1c9_2.db") };
    // Each name misses the pattern in one respect: no leading dot, letters that are not
    // hexadecimal, no number at all, another extension, something after the extension, another
    // index's name, and finally an index that was set aside.
    const char* others[] = { "PatchPool_temp7f3a.db", ".PatchPool_tempNotes.db", ".PatchPool_temp.db", ".PatchPool_temp7f3a.kptc",
                             ".PatchPool_temp7f3a.db.bak", ".Clips_temp7f3a.db", "PatchPool.db.unreadable-12" };

    // The same whether the killed save was the first (no index yet) or a later one.
    for (const bool withIndex : { false, true })
    {
        if (withIndex)
        {
            ASSERT_TRUE (IndexFile::save (file, samplePool()));
        }
        // Written again in each round, since the load of the round before has deleted them.
        for (const auto& leftover : leftovers)
            ASSERT_TRUE (leftover.replaceWithText ("half an index"));
        for (const auto* name : others)
            ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("other"));
        // A folder and a link of a temporary's name are not what a save leaves.
        ASSERT_TRUE (folder.getChildFile (".PatchPool_temp34.db").createDirectory());
        // The link of the first round is still there in the second, so overwriting is allowed.
        ASSERT_TRUE (keep.createSymbolicLink (folder.getChildFile (".PatchPool_temp56.db"), true));

        // Clearing up must not affect the outcome: leftovers alone still count as a missing index,
        // and half-written ones are not taken for it.
        EXPECT_EQ (IndexFile::load (file, poolRoot).outcome, withIndex ? IndexFile::LoadOutcome::loaded : IndexFile::LoadOutcome::missing);
        for (const auto& leftover : leftovers)
            EXPECT_FALSE (leftover.exists()) << leftover.getFileName();
        for (const auto* name : others)
            EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
        EXPECT_TRUE (folder.getChildFile (".PatchPool_temp34.db").isDirectory());
        EXPECT_TRUE (folder.getChildFile (".PatchPool_temp56.db").isSymbolicLink());
        // The link's target is checked too, as deleting through the link would remove a file that
        // belongs to the user.
        EXPECT_EQ (keep.loadFileAsString(), "a user's file");
    }
}
