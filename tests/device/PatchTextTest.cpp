/*
 * Checks how the name and comment of a patch are written back into its binary image. Most tests
 * parse a built image, change the texts, write them and parse the result again; others call
 * replaceTextChunk on a raw block to see the chunk lengths and the refusals. The image starts with
 * a header that holds the total size and the name, followed by tagged chunks, with a separate
 * comment chunk for each of the two languages.
 */
#include "device/PatchImage.h"

#include "PatchTestHelpers.h"
#include "sim/PatchImageBuilder.h"

#include <gtest/gtest.h>

#include <string>

using sim::Bytes;
using sim::getU32;
using sim::PatchImageBuilder;

namespace
{
    std::string repeated (const char* piece, int times)
    {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    }

    // Uses EXPECT rather than ASSERT because an ASSERT cannot return from a function that has a
    // result. After a failed parse the caller still gets a patch, and its own checks go on.
    DevicePatch parsed (const Bytes& bytes, PatchTextLanguage language)
    {
        DevicePatch patch;
        EXPECT_TRUE (parsePatchImage (toBlock (bytes), patch, language));
        return patch;
    }
}

// Parsing and writing must be exact opposites here, byte for byte, including the padding of both
// texts.
TEST (PatchText, WritingBackUnchangedTextsGivesTheSameImage)
{
    for (const auto language : { english, japanese })
    {
        const auto original = sim::typicalPatchImage().build();
        DevicePatch patch = parsed (original, language);
        ASSERT_TRUE (patch.writeTextsToImage (language));
        EXPECT_EQ (imageBytes (patch), original);
    }
}

TEST (PatchText, CommentsOfEightAndNineBytesTakeEightAndTwelve)
{
    struct Case { std::string text; uint32_t chunkLength; };
    // Text is padded to a multiple of four. Eight bytes already fit and get no terminator, nine
    // grow to twelve, and an empty comment leaves a chunk of length 0.
    for (const auto& c : { Case { "12345678", 8 }, Case { "123456789", 12 }, Case { "", 0 }, Case { "a", 4 } })
    {
        SCOPED_TRACE (c.text);
        const PatchImageBuilder builder = sim::typicalPatchImage();
        auto block = toBlock (builder.build());
        // The offset is that of the tag: the length follows at + 4 and the data at + 8. It stays
        // valid after the replacement, since only what lies behind the length field changes or
        // moves.
        const size_t chunk = builder.chunkOffset ("TXE1");
        const uint32_t oldLength = getU32 (blockBytes (block), chunk + 4);
        const uint32_t oldTotal = getU32 (blockBytes (block), 4);

        ASSERT_TRUE (replaceTextChunk (block, PatchImageFormat::englishTextTag, c.text));

        const auto bytes = blockBytes (block);
        EXPECT_EQ (getU32 (bytes, chunk + 4), c.chunkLength);
        // The header's total must follow the change in chunk length. Replacing 20 bytes by 12, for
        // example, lowers it by 8.
        EXPECT_EQ (getU32 (bytes, 4), oldTotal - oldLength + c.chunkLength);
        EXPECT_EQ (bytes.size(), size_t (getU32 (bytes, 4)));
        const Bytes stored (bytes.begin() + long (chunk + 8), bytes.begin() + long (chunk + 8 + c.chunkLength));
        EXPECT_EQ (stored, sim::textData (c.text));

        // The rest of the image is untouched: it still parses to the same modules and values.
        const auto before = parsed (builder.build(), english);
        const auto after = parsed (bytes, english);
        EXPECT_EQ (after.comment, c.text);
        EXPECT_EQ (after.effectIds, before.effectIds);
        EXPECT_EQ (after.values, before.values);
        ASSERT_EQ (after.modules.size(), before.modules.size());
        EXPECT_EQ (after.modules[3].params, before.modules[3].params);
        EXPECT_EQ (parsed (bytes, japanese).comment, parsed (builder.build(), japanese).comment);
    }
}

TEST (PatchText, AMissingChunkOrAMalformedImageIsLeftUnchanged)
{
    const auto withoutJapanese = toBlock (PatchImageBuilder().module (4).withoutChunk ("TXJ1").build());
    auto block = withoutJapanese;
    // A chunk that the image lacks is not added: the call reports false and the block stays as it
    // was.
    EXPECT_FALSE (replaceTextChunk (block, PatchImageFormat::japaneseTextTag, "text"));
    EXPECT_EQ (block, withoutJapanese);

    // The declared length of 1000 makes the chunk list malformed, and the call must refuse it
    // before it changes a byte.
    auto broken = PatchImageBuilder().module (4).chunkLength ("PPRM", 1000).build();
    auto brokenBlock = toBlock (broken);
    EXPECT_FALSE (replaceTextChunk (brokenBlock, PatchImageFormat::englishTextTag, "text"));
    EXPECT_EQ (blockBytes (brokenBlock), broken);
}

TEST (PatchText, ANameThatSpellsATagKeepsTheHeader)
{
    // The name fills its ten bytes with the tags of both comment chunks. A plain search for the
    // tag would find it in the header and overwrite the name, so the chunks have to be walked from
    // the end of the header.
    const auto builder = PatchImageBuilder().name ("TXE1TXJ1ED").module (3).englishComment ("old");
    auto block = toBlock (builder.build());
    ASSERT_TRUE (replaceTextChunk (block, PatchImageFormat::englishTextTag, "a new comment"));

    const auto patch = parsed (blockBytes (block), english);
    EXPECT_EQ (patch.name, "TXE1TXJ1ED");
    EXPECT_EQ (patch.comment, "a new comment");
    EXPECT_EQ (patch.effectIds, (std::vector<uint32_t> { 3 }));
}

TEST (PatchText, WritingTextsNeverChangesTheImageOfAnotherCopy)
{
    DevicePatch editing = parsed (sim::typicalPatchImage().build(), english);
    const DevicePatch snapshot = editing; // shares the image, as the editing snapshot and undo copies do
    // A copy of the bytes, taken before the write, so the later comparison would notice a change
    // made inside the shared block.
    const auto snapshotBytes = imageBytes (snapshot);

    editing.name = "Renamed";
    editing.comment = "A different comment";
    ASSERT_TRUE (editing.writeTextsToImage (english));

    // The pointers differ: the write put a new block into the edited patch and left the shared one
    // to the snapshot.
    EXPECT_NE (editing.image, snapshot.image);
    EXPECT_EQ (imageBytes (snapshot), snapshotBytes);
    const auto reread = parsed (imageBytes (editing), english);
    EXPECT_EQ (reread.name, "Renamed");
    EXPECT_EQ (reread.comment, "A different comment");
    EXPECT_EQ (parsed (snapshotBytes, english).name, "Lead Tone");
}

TEST (PatchText, TheNameIsCutToTenBytesOrPadded)
{
    DevicePatch patch = parsed (sim::typicalPatchImage().build(), english);
    patch.name = "ABCDEFGHIJKLM";
    ASSERT_TRUE (patch.writeTextsToImage (english));
    EXPECT_EQ (parsed (imageBytes (patch), english).name, "ABCDEFGHIJ");

    // The image holds ten letters from the write above, so the zeros checked below also show that
    // the rest of the old name is cleared.
    patch.name = "Abc";
    ASSERT_TRUE (patch.writeTextsToImage (english));
    const auto bytes = imageBytes (patch);
    // The name field is bytes 26 to 35 of the image.
    EXPECT_EQ (Bytes (bytes.begin() + 26, bytes.begin() + 36), (Bytes { 'A', 'b', 'c', 0, 0, 0, 0, 0, 0, 0 }));
}

TEST (PatchText, LongJapaneseCommentsRoundTripWhole)
{
    const auto hiragana = juce::CharPointer_UTF8 ("\xe3\x81\x82"); // one Shift-JIS double-byte character
    const auto halfWidth = juce::CharPointer_UTF8 ("\xef\xbd\xb1"); // one Shift-JIS byte, three in UTF-8
    // The two encodings differ in length: 200 hiragana take 600 bytes in UTF-8 and 400 in
    // Shift-JIS, 200 half-width characters 600 and 200. A buffer sized from the wrong one would
    // cut the comment. The third text mixes one-byte and three-byte characters.
    const std::string comments[] = {
        repeated (juce::String (hiragana).toRawUTF8(), 200),
        repeated (juce::String (halfWidth).toRawUTF8(), 200),
        repeated ("a", 100) + repeated (juce::String (halfWidth).toRawUTF8(), 100),
    };

    for (const auto& comment : comments)
    {
        DevicePatch patch = parsed (sim::typicalPatchImage().build(), japanese);
        patch.comment = comment;
        ASSERT_TRUE (patch.writeTextsToImage (japanese));
        EXPECT_EQ (parsed (imageBytes (patch), japanese).comment, comment);
    }
}

TEST (PatchText, OnlyTheChunkOfTheInterfaceLanguageIsWritten)
{
    const auto original = sim::typicalPatchImage().build();
    DevicePatch patch = parsed (original, english);
    patch.comment = "English only";
    ASSERT_TRUE (patch.writeTextsToImage (english));
    EXPECT_EQ (parsed (imageBytes (patch), japanese).comment, parsed (original, japanese).comment);

    // With no English chunk the comment has nowhere to go, yet the write succeeds and stores the
    // name. The comment must not end up in the Japanese chunk instead.
    DevicePatch onlyJapanese = parsed (PatchImageBuilder().name ("Old").module (5).withoutChunk ("TXE1").build(), japanese);
    onlyJapanese.name = "New";
    onlyJapanese.comment = "never stored";
    ASSERT_TRUE (onlyJapanese.writeTextsToImage (english));
    const auto reread = parsed (imageBytes (onlyJapanese), japanese);
    EXPECT_EQ (reread.name, "New");
    EXPECT_EQ (reread.comment, "");
}

TEST (PatchText, APatchWithoutAnImageWritesNothing)
{
    DevicePatch patch;
    patch.name = "Nothing";
    EXPECT_FALSE (patch.writeTextsToImage (english));
    EXPECT_EQ (patch.image, nullptr);
}
