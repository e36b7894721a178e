/*
 * Checks that a patch file is the raw image, byte for byte, and that a failed load or save leaves
 * the patch or the older file as it was. Patches come from a simulated image run through
 * parsePatchImage, and each test works in a folder of its own.
 */
#include "device/PatchFile.h"
#include "device/PatchImage.h"

#include "PatchTestHelpers.h"
#include "sim/PatchImageBuilder.h"

#include <gtest/gtest.h>

namespace
{
    struct TemporaryFolder
    {
        // createTempFile only picks an unused name, so the directory has to be made here.
        TemporaryFolder() { folder.createDirectory(); }
        ~TemporaryFolder() { folder.deleteRecursively(); }
        juce::File folder = juce::File::createTempFile ("patches");
    };

    DevicePatch typicalPatch()
    {
        DevicePatch patch;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // here.
        EXPECT_TRUE (parsePatchImage (toBlock (sim::typicalPatchImage().build()), patch, english));
        return patch;
    }
}

TEST (PatchFile, SavesAndLoadsTheImageAsItIs)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Lead.kptc");
    const auto patch = typicalPatch();
    ASSERT_TRUE (savePatchFile (file, patch));

    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored));
    EXPECT_EQ (stored, *patch.image);

    DevicePatch loaded;
    ASSERT_TRUE (loadPatchFile (file, loaded, english));
    EXPECT_EQ (loaded.name, patch.name);
    EXPECT_EQ (loaded.effectIds, patch.effectIds);
    EXPECT_EQ (*loaded.image, *patch.image);
    // The saved file must be the only visible entry; a leftover working file beside it would make
    // the count 2.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                  | juce::File::ignoreHiddenFiles, "*"), 1);
}

TEST (PatchFile, ABadFileIsRefusedAndChangesNothing)
{
    TemporaryFolder temp;
    const auto empty = temp.folder.getChildFile ("empty.kptc");
    ASSERT_TRUE (empty.create());
    const auto garbage = temp.folder.getChildFile ("garbage.kptc");
    ASSERT_TRUE (garbage.replaceWithText ("not a patch at all, only some text"));
    const auto huge = temp.folder.getChildFile ("huge.kptc");
    {
        // A valid image followed by more bytes than a patch file can hold.
        auto bytes = sim::typicalPatchImage().build();
        // One byte over the limit, after an image that parses by itself, so the size is the reason
        // to refuse.
        bytes.resize (size_t (PatchFile::maxFileSize) + 1, 0);
        ASSERT_TRUE (huge.replaceWithData (bytes.data(), bytes.size()));
    }

    const auto before = typicalPatch();
    // The folder itself comes last, as a path that exists but is no file.
    for (const auto& file : { temp.folder.getChildFile ("missing.kptc"), empty, garbage, huge, temp.folder })
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        DevicePatch patch = before;
        EXPECT_FALSE (loadPatchFile (file, patch, english));
        expectSamePatch (patch, before);
    }
}

TEST (PatchFile, SavingWithoutAnImageLeavesAnOlderFileAlone)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Kept.kptc");
    ASSERT_TRUE (savePatchFile (file, typicalPatch()));
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // A save that opened the target before noticing the missing image could already have emptied
    // it.
    EXPECT_FALSE (savePatchFile (file, DevicePatch {}));
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
}
