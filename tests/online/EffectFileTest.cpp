/*
 * Checks how ServerConnection::parseEffectFile fills a KfxEffect record from the bytes of an
 * effect file, and how readEffectFile does the same from the path held in the record.
 * EffectFileBuilder makes most of the bytes, the fixture parses them into its shared record, and
 * the tests compare the fields afterwards. A refusal is a std::runtime_error whose text also stays
 * in getLastError, and snapshots made by describe show that the record did not change. The shared
 * record is not reset between parses in one test, so several tests depend on values left by an
 * earlier parse.
 */
#include "online/BmpImage.h"
#include "online/EffectFile.h"
#include "online/KfxEffect.h"
#include "online/ServerConnection.h"

#include "link/TextHelpers.h"
#include "sim/EffectFileBuilder.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using sim::EffectFileBuilder;
using sim::makeGreyBmp;

namespace
{
    // Every field that a parse may touch, as one text, to see that a refused file changed nothing.
    std::string describe (const KfxEffect& e)
    {
        // The picture counts by its size only, and the load state is included so that a refusal
        // which marks the record would show as well.
        std::string text = e.fileName + "|" + e.path + "|" + e.displayName + "|" + e.categoryName + "|"
                           + std::to_string (e.effectId) + "|" + std::to_string (e.red) + std::to_string (e.green)
                           + std::to_string (e.blue) + "|" + std::to_string (e.picture.size) + "|" + e.description + "|"
                           + std::to_string (e.infoValue) + "|" + std::to_string (e.dspLoad) + "|"
                           + std::to_string (e.compatibility.groupMask) + "|" + std::to_string (e.compatibility.levelMask)
                           + "|" + std::to_string (e.compatibility.minLevel) + "|" + std::to_string (e.loadState.load());
        // Each entry brings its own separator, so an added entry changes the text even when its
        // name is empty.
        for (const auto& help : e.paramHelp)
            text += "|" + help.name;
        return text;
    }

    class EffectFileTest : public ::testing::Test
    {
    protected:
        // The name and path need not lead to a real file, because the bytes are handed over
        // directly. They appear in the refusal text, so they must agree with invalidFile below.
        EffectFileTest()
        {
            effect.fileName = "DELAY.kf2";
            effect.path = "/data/DELAY_101.kf2";
        }

        // An exception passes straight through, so a file that is refused here by mistake fails
        // the test.
        void parse (const EffectFileBuilder& builder) { connection.parseEffectFile (builder.build(), &effect); }

        // Parses and expects the refusal with the given text, leaving the record as it was.
        void expectRefused (const juce::MemoryBlock& bytes, const std::string& text)
        {
            const auto before = describe (effect);
            try
            {
                connection.parseEffectFile (bytes, &effect);
                // This records a failure without leaving the function, so the checks after the
                // catch block still run.
                ADD_FAILURE() << "accepted";
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_EQ (error.what(), text);
            }
            EXPECT_EQ (connection.getLastError(), text);
            EXPECT_EQ (describe (effect), before);
        }

        // Members are built in this order: the folder is taken from the temporary object and the
        // connection is given the folder. Destruction runs the other way, so the connection goes
        // first.
        testing_support::TemporaryFolder temporary { "effect-files" };
        juce::File folder = temporary.getFile();
        bool english = true;
        // The lambda reads the flag when it is called, not when the connection is made. A test can
        // therefore switch the language of the finished connection by setting english before a
        // parse.
        ServerConnection connection { { "http://127.0.0.1:9", folder, {}, nullptr, [this] { return english; } } };
        KfxEffect effect;
        // The path comes first and the file name follows in parentheses; a record without a file
        // name gives an empty pair.
        const std::string invalidFile = "Invalid KFX file: /data/DELAY_101.kf2 (DELAY.kf2)";
    };
}

TEST_F (EffectFileTest, ATypicalFileFillsTheRecord)
{
    // The third argument is the number of parameter help entries, which is why 3 are expected
    // below.
    auto builder = EffectFileBuilder::typical (8, 4, 3);
    // The first and last of the 64 levels are set, and the mask has just bits 0 and 63. A loop
    // that stops early or a mask cut to 32 bits would lose one end.
    builder.levels[0] = 4;
    builder.levels[63] = 9;
    builder.levelMask = 0x8000000000000001;
    builder.minLevel = 2;
    builder.groupMask = 0x6;
    builder.effectId = 0x05000123;
    parse (builder);

    EXPECT_EQ (effect.compatibility.groupMask, 0x6u);
    EXPECT_EQ (effect.compatibility.levelMask, 0x8000000000000001u);
    EXPECT_EQ (effect.compatibility.levels[0], 4);
    EXPECT_EQ (effect.compatibility.levels[63], 9);
    EXPECT_EQ (effect.compatibility.minLevel, 2);
    EXPECT_EQ (effect.effectId, 0x05000123u);
    EXPECT_EQ (effect.displayName, "TestDelay");
    EXPECT_EQ (effect.categoryName, "DELAY");
    EXPECT_EQ (effect.red, 0x20);
    EXPECT_EQ (effect.green, 0x40);
    EXPECT_EQ (effect.blue, 0x60);
    EXPECT_EQ (effect.picture.size, builder.picture.getSize());
    // This has to stop the test on null, since the next line reads through the pointer.
    ASSERT_NE (effect.picture.bmpData, nullptr);
    // The record keeps the picture exactly as it stood in the file, byte for byte, not in a
    // decoded form.
    EXPECT_EQ (std::memcmp (effect.picture.bmpData.get(), builder.picture.getData(), builder.picture.getSize()), 0);
    EXPECT_NE (effect.picture.getImage(), nullptr);
    EXPECT_EQ (effect.description, "A warm analogue-style delay with modulation.");
    EXPECT_EQ (effect.infoValue, 5u);
    EXPECT_FLOAT_EQ (effect.dspLoad, 12.5f);
    ASSERT_EQ (effect.paramHelp.size(), 3u);
    EXPECT_EQ (effect.paramHelp[1], (KfxParamInfo { "Param1", "Sets the amount of effect number 1.", false, false }));
    EXPECT_TRUE (effect.paramHelp[0].blackback);
    EXPECT_EQ (effect.loadState.load(), KfxLoadState::loaded);
}

TEST_F (EffectFileTest, TheLanguageChoosesTheTextAndHelpChunks)
{
    english = false;
    auto builder = EffectFileBuilder::typical (2, 2, 1);
    // The builder already holds a PRMJ chunk with one entry. Were the second chunk added to it
    // there would be two entries, and were it to replace the first the name would not be Param0.
    builder.help ("PRMJ", "{\"Parameters\": [{\"name\": \"\xe6\x99\x82\xe9\x96\x93\"}]}"); // the first PRMJ wins
    parse (builder);
    // The expected bytes are four katakana of three UTF-8 bytes each, so the text was converted
    // and not just copied.
    EXPECT_EQ (effect.description, "\xe3\x83\x87\xe3\x82\xa3\xe3\x83\xac\xe3\x82\xa4"); // from Shift-JIS
    ASSERT_EQ (effect.paramHelp.size(), 1u);
    EXPECT_EQ (effect.paramHelp[0].name, "Param0");
}

TEST_F (EffectFileTest, TheOtherLanguagesChunksAreNeverUsedInstead)
{
    EffectFileBuilder japaneseOnly;
    japaneseOnly.text ("TXJ1", "jp").help ("PRMJ", "{\"Parameters\": [{\"name\": \"x\"}]}");
    parse (japaneseOnly);
    // With English chosen, TXJ1 is passed over and the description stays empty, although a
    // Japanese text is there.
    EXPECT_EQ (effect.description, "");
    EXPECT_TRUE (effect.paramHelp.empty());

    english = false;
    EffectFileBuilder englishOnly;
    englishOnly.text ("TXE1", "en").help ("PRME", "{\"Parameters\": [{\"name\": \"x\"}]}");
    // Without a text chunk in the chosen language the description is left alone, not cleared, so a
    // text from elsewhere survives the parse.
    effect.description = "kept";
    parse (englishOnly);
    EXPECT_EQ (effect.description, "kept");
    EXPECT_TRUE (effect.paramHelp.empty());
}

TEST_F (EffectFileTest, TheTagMayLieFurtherInAndTheHeaderIsStillReadFromTheStart)
{
    EffectFileBuilder builder;
    // Header fields have fixed places counted from byte 0. If they were counted from the tag, the
    // id would be read 4 bytes too late.
    builder.tagOffset = 4;
    builder.effectId = 0x0100AA00;
    parse (builder);
    EXPECT_EQ (effect.effectId, 0x0100AA00u);
    EXPECT_EQ (effect.loadState.load(), KfxLoadState::loaded);
}

TEST_F (EffectFileTest, AnExpectedIdMustMatchAndAMismatchChangesNothing)
{
    EffectFileBuilder builder;
    builder.effectId = 0x01000010;
    builder.help ("PRME", "{\"Parameters\": [{\"name\": \"Time\"}]}");

    effect.expectedId = 0x01000010;
    parse (builder);
    EXPECT_EQ (effect.paramHelp.size(), 1u);

    // This record expects an id one higher than the file's. It has no path, and the refusal names
    // only the file name, unlike the text for an invalid file.
    KfxEffect other;
    other.fileName = "OTHER.kf2";
    other.expectedId = 0x01000011;
    // The file carries a help entry, so a parse that checked the id too late would show up as a
    // longer text.
    const auto before = describe (other);
    try
    {
        connection.parseEffectFile (builder.build(), &other);
        ADD_FAILURE() << "accepted";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "Invalid KFX effect ID of OTHER.kf2");
    }
    EXPECT_EQ (describe (other), before);
    EXPECT_EQ (connection.getLastError(), "Invalid KFX effect ID of OTHER.kf2");
}

TEST_F (EffectFileTest, AGivenDisplayNameIsKeptTheCategoryIsAlwaysReplaced)
{
    effect.displayName = "Tape Echo";
    effect.categoryName = "OLD";
    EffectFileBuilder builder;
    builder.name = "ElevenChars"; // all 11 bytes used, no terminator
    builder.category = "MOD";
    parse (builder);
    EXPECT_EQ (effect.displayName, "Tape Echo");
    EXPECT_EQ (effect.categoryName, "MOD");

    // With no name given, the file's name is taken. The field has no terminator, so reading must
    // stop after 11 bytes or what follows would be joined to it.
    KfxEffect unnamed;
    connection.parseEffectFile (builder.build(), &unnamed);
    EXPECT_EQ (unnamed.displayName, "ElevenChars");
}

TEST_F (EffectFileTest, AFileWithoutItsTagIsRefused)
{
    auto bytes = EffectFileBuilder().build();
    // By default the builder puts the tag at the very start, so changing the first byte destroys
    // it.
    bytes[0] = 'X';
    expectRefused (bytes, invalidFile);
    // Empty data gets the same text as a missing tag here; the separate text for a zero length
    // belongs to readEffectFile.
    expectRefused (juce::MemoryBlock(), invalidFile);
}

TEST_F (EffectFileTest, FilesShortOfWhatTheyDeclareAreRefused)
{
    EffectFileBuilder builder;
    builder.text ("TXE1", "text");
    const auto whole = builder.build();

    auto header = whole;
    header.setSize (EffectFile::headerBytes - 1);
    expectRefused (header, invalidFile);

    auto cutPicture = whole;
    // The picture follows the header directly, so this cut removes its last byte and the text
    // chunk behind it.
    cutPicture.setSize (EffectFile::headerBytes + builder.picture.getSize() - 1);
    expectRefused (cutPicture, invalidFile);

    // The first size would wrap in 32-bit arithmetic: headerBytes + 0xFFFFFFFF gives headerBytes -
    // 1, which looks small enough. The second is one over the allowed size. The third equals the
    // whole file and so is more than remains after the header.
    for (const uint32_t declared : { uint32_t { 0xFFFFFFFF }, static_cast<uint32_t> (BmpImage::maxFileBytes + 1),
                                     static_cast<uint32_t> (whole.getSize()) })
    {
        auto big = builder;
        big.declaredPictureSize = declared;
        expectRefused (big.build(), invalidFile);
    }

    auto huge = builder;
    // All bytes of this picture are present, so it is refused for being one pixel over the allowed
    // dimension, not for missing data.
    huge.picture = makeGreyBmp (BmpImage::maxDimension + 1, 1, 0);
    expectRefused (huge.build(), invalidFile);
}

TEST_F (EffectFileTest, ChunksShortOfWhatTheyDeclareLoseOnlyTheirPart)
{
    EffectFileBuilder builder;
    // The last argument is the size the chunk declares. It holds 13 bytes and declares 1000, so
    // the text simply ends where the file ends.
    builder.chunk ("TXE1", juce::MemoryBlock ("no terminator", 13), 1000);
    parse (builder);
    EXPECT_EQ (effect.description, "no terminator");

    // The value 77 marks the field as untouched. The chunk declares 20 bytes and has 4; it is
    // skipped whole, or the field would become 1.
    effect.infoValue = 77;
    EffectFileBuilder shortInfo;
    shortInfo.chunk ("INFO", juce::MemoryBlock ("\x01\x00\x00\x00", 4), 20);
    parse (shortInfo);
    EXPECT_EQ (effect.infoValue, 77u);

    EffectFileBuilder smallInfo;
    juce::MemoryBlock twenty (20, true);
    twenty[0] = 9;
    smallInfo.chunk ("INFO", twenty, 16); // declares fewer than 20 bytes
    parse (smallInfo);
    EXPECT_EQ (effect.infoValue, 77u);
}

TEST_F (EffectFileTest, TextChunksTakeAtMostTheirSize)
{
    EffectFileBuilder builder;
    // Of the 8 bytes present only the declared 5 become text.
    builder.chunk ("TXE1", juce::MemoryBlock ("abcdefgh", 8), 5);
    parse (builder);
    EXPECT_EQ (effect.description, "abcde");
}

TEST_F (EffectFileTest, TheInfoChunkCountsOnlyAfterThePicture)
{
    EffectFileBuilder before;
    before.info (3, 1.5f).text ("TXE1", "after the info");
    parse (before);
    EXPECT_EQ (effect.infoValue, 3u);
    EXPECT_FLOAT_EQ (effect.dspLoad, 1.5f);
    EXPECT_EQ (effect.description, "after the info");

    KfxEffect inPicture;
    EffectFileBuilder hidden;
    hidden.picture = makeGreyBmp (2, 2, 0);
    // These bytes look like a real INFO chunk with a size of 0x14, that is 20, and a first value
    // of 7. Placed inside the picture they must not be found, so the search for chunks has to
    // begin behind it.
    const char fakeInfo[] = "INFO\x14\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x3f";
    hidden.picture.append (fakeInfo, sizeof fakeInfo - 1);
    connection.parseEffectFile (hidden.build(), &inPicture);
    EXPECT_EQ (inPicture.infoValue, 0u);
}

TEST_F (EffectFileTest, ParameterHelpThatIsNoGoodJsonAddsNothing)
{
    // The first text is valid JSON and still gives nothing, because of the brace inside its
    // string. The deeply nested ones would exhaust the stack of a parser that recurses without a
    // limit. The last number has 20 digits and exceeds 64 bits.
    const std::vector<std::string> texts {
        "{\"Parameters\": [{\"name\": \"A\", \"explanation\": \"an unmatched } brace\"}]}",
        "{\"Parameters\": []}",
        "{\"Other\": [{\"name\": \"A\"}]}",
        "{\"Parameters\": \"not an array\"}",
        "no braces at all",
        std::string (100000, '[') + std::string (100000, ']'),
        "{\"Parameters\": [" + std::string (5000, '{'),
        "{\"Parameters\": [{\"name\": \"A\", \"blackback\": 44444444444444444444}]}",
    };
    for (const auto& text : texts)
    {
        // Some of these texts are very long, so only their start is shown when a check fails.
        SCOPED_TRACE (text.substr (0, 60));
        KfxEffect record;
        EffectFileBuilder builder;
        // Wrapped like this, the text has no Parameters at the top level, so this block gives
        // nothing and the one after it must not be used in its place.
        builder.help ("PRME", "{\"a\":" + text + "}");
        builder.help ("PRME", text); // the first block wins: check both ways
        connection.parseEffectFile (builder.build(), &record);
        EXPECT_TRUE (record.paramHelp.empty());

        // Now the text stands in the first block itself. The record can be used again because it
        // is still empty.
        EffectFileBuilder alone;
        alone.help ("PRME", text);
        connection.parseEffectFile (alone.build(), &record);
        EXPECT_TRUE (record.paramHelp.empty());
    }
}

TEST_F (EffectFileTest, ElementsThatAreNoObjectsGiveEmptyEntries)
{
    // Each element keeps its place in the list, even a bare number, so an entry's index still
    // tells which parameter it belongs to. A number used as a name becomes text, and missing keys
    // give an empty text or false.
    const auto help = EffectFile::parseParamHelp (
        "{\"Parameters\": [1, {\"name\": 5, \"blackback\": true}, {\"explanation\": \"only this\", \"pedal\": true}]}");
    ASSERT_EQ (help.size(), 3u);
    EXPECT_EQ (help[0], KfxParamInfo {});
    EXPECT_EQ (help[1], (KfxParamInfo { "5", "", true, false }));
    EXPECT_EQ (help[2], (KfxParamInfo { "", "only this", false, true }));

    // Long digit runs inside strings are text like any other.
    const auto quoted = EffectFile::parseParamHelp ("{\"Parameters\": [{\"name\": \"44444444444444444444\", \"pedal\": 123456789012345678}]}");
    ASSERT_EQ (quoted.size(), 1u);
    EXPECT_EQ (quoted[0], (KfxParamInfo { "44444444444444444444", "", false, true }));
}

TEST_F (EffectFileTest, ParsingTwiceWithoutEmptyingDoublesTheHelp)
{
    auto builder = EffectFileBuilder::typical (2, 2, 2);
    parse (builder);
    // Help entries are appended, so 2 and 2 make 4. A caller that reads a record again has to
    // empty the list first.
    parse (builder);
    EXPECT_EQ (effect.paramHelp.size(), 4u);
}

TEST_F (EffectFileTest, ALaterParseReplacesThePictureBytesButNotTheDecodedImage)
{
    EffectFileBuilder first;
    first.picture = makeGreyBmp (2, 2, 0);
    parse (first);
    const auto image = effect.picture.getImage();
    ASSERT_NE (image, nullptr);

    EffectFileBuilder second;
    second.picture = makeGreyBmp (5, 5, 255);
    parse (second);
    EXPECT_EQ (effect.picture.size, second.picture.getSize());
    // The same image comes back although the bytes now hold a 5 by 5 picture, so new pixels cannot
    // be expected from a record whose image was already fetched.
    EXPECT_EQ (effect.picture.getImage(), image);

    EffectFileBuilder none;
    // A file without a picture is accepted; it leaves the size at 0 and gives no image.
    none.picture.reset();
    KfxEffect noPicture;
    connection.parseEffectFile (none.build(), &noPicture);
    EXPECT_EQ (noPicture.picture.size, 0u);
    EXPECT_EQ (noPicture.picture.getImage(), nullptr);
}

TEST_F (EffectFileTest, StoredTextsAreValidUtf8)
{
    EffectFileBuilder builder;
    // The bytes 0xff and 0xfe never occur in UTF-8, and 0xc3 on its own is the start of a two-byte
    // character that is cut off.
    builder.name = "Bad\xff\xfe";
    builder.category = "\xc3";
    builder.chunk ("TXE1", juce::MemoryBlock ("\x81\x20\xff\x00", 4)); // neither Shift-JIS nor UTF-8
    parse (builder);
    // Only validity is checked, so the characters that replace the bad bytes are left open.
    for (const auto* text : { &effect.displayName, &effect.categoryName, &effect.description })
        EXPECT_TRUE (isValidUtf8 (text->data(), text->size())) << *text;
}

TEST_F (EffectFileTest, ReadEffectFileReadsTheRecordsPath)
{
    const auto file = folder.getChildFile ("DELAY_101.kf2");
    const auto bytes = EffectFileBuilder::typical (4, 4, 1).build();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    effect.path = file.getFullPathName().toStdString();
    connection.readEffectFile (&effect);
    EXPECT_EQ (effect.displayName, "TestDelay");
    EXPECT_EQ (effect.loadState.load(), KfxLoadState::loaded);

    // A fresh record gets just the path, so its file name is empty in the texts. The unchanged
    // snapshot also shows that readEffectFile throws without setting the state to failed.
    const auto refused = [this] (const std::string& text)
    {
        KfxEffect record;
        record.path = effect.path;
        const auto before = describe (record);
        try
        {
            connection.readEffectFile (&record);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ (error.what(), text);
        }
        EXPECT_EQ (describe (record), before);
    };

    ASSERT_TRUE (file.deleteFile() && file.create()); // (replaceWithData of nothing deletes the file)
    refused ("KFX file: " + effect.path + " - zero length!");

    ASSERT_TRUE (file.replaceWithText ("not an effect file"));
    // The file has content, so it gets past the length check and is refused by the parse, with the
    // parse's own text.
    refused ("Invalid KFX file: " + effect.path + " ()");

    ASSERT_TRUE (file.deleteFile());
    refused ("KFX file: " + effect.path + " - cannot be read!");

    // The lambda copies this path at each call, so setting it here is enough to try another one.
    effect.path = "relative/DELAY.kf2";
    refused ("KFX file: relative/DELAY.kf2 - cannot be read!");
}
