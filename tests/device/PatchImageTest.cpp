/*
 * Checks how parsePatchImage turns a pedal's patch image into a DevicePatch, and that a refused
 * image changes nothing. PatchImageBuilder makes the bytes and can leave out a chunk or falsify a
 * length; results are compared field by field or through expectSamePatch. Parsing writes into an
 * existing patch, so several tests fill one twice to see what is replaced and what stays. The
 * language argument picks the comment chunk that is read and required.
 */
#include "device/PatchImage.h"

#include "PatchTestHelpers.h"
#include "sim/PatchImageBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using sim::Bytes;
using sim::PatchImageBuilder;
using sim::putU32;

namespace
{
    // Numbers the 19 fields upwards from start, wrapped to 8 bits for the first sixteen and to 1
    // bit for the last three. With start 3, field 0 is 3, field 15 is 18, and fields 16 to 18 are
    // 1, 0, 1.
    std::array<uint32_t, 19> countingParams (uint32_t start)
    {
        std::array<uint32_t, 19> params {};
        for (uint32_t i = 0; i < 19; ++i)
            params[i] = (start + i) % (i >= 16 ? 2u : 256u);
        return params;
    }

    std::vector<uint32_t> asVector (const std::array<uint32_t, 19>& params)
    {
        return { params.begin(), params.end() };
    }
}

TEST (PatchImage, ParsesEveryFieldOfATypicalImage)
{
    const auto builder = sim::typicalPatchImage();
    const auto bytes = builder.build();

    DevicePatch patch;
    ASSERT_TRUE (parsePatchImage (toBlock (bytes), patch, english));

    EXPECT_EQ (patch.moduleCount, 9u);
    EXPECT_EQ (patch.name, "Lead Tone");
    EXPECT_EQ (patch.comment, "Crunchy lead with a long delay tail.");
    EXPECT_EQ (patch.compatibility.groupMask, 0x3u);
    EXPECT_EQ (patch.compatibility.levelMask, 0x7u);
    EXPECT_EQ (patch.compatibility.minLevel, 9);
    // Ids are listed per entry, so the 1 that marks a second half stays in this list; only the
    // module list folds it away.
    EXPECT_EQ (patch.effectIds, (std::vector<uint32_t> { 0x01000010, 0x02000020, 1, 0x0B000030, 0x1E000040,
                                                         0x1F000050, 0x04000060, 0, 0 }));

    // Nine entries, one of them the second half of a two-slot effect: eight modules.
    ASSERT_EQ (patch.modules.size(), 8u);
    EXPECT_EQ (patch.modules[0].effectId, 0x01000010u);
    EXPECT_EQ (patch.modules[0].extraSlots, 0);
    EXPECT_EQ (patch.modules[1].effectId, 0x02000020u);
    EXPECT_EQ (patch.modules[1].extraSlots, 1);
    // From here module and entry numbers differ by one: entry 2 was folded into module 1, so
    // module 2 is entry 3 and module 7 is entry 8.
    EXPECT_EQ (patch.modules[2].effectId, 0x0B000030u);
    EXPECT_EQ (patch.modules[7].effectId, 0u);
    for (const auto& module : patch.modules)
        EXPECT_EQ (module.params.size(), PatchModule::paramCount);

    EXPECT_EQ (patch.values, (std::array<uint32_t, 12> { 0x004, 0, 0, 0x008, 0, 0x020, 0x010, 100, 2, 3, 4, 5 }));
    EXPECT_EQ (imageBytes (patch), bytes);
}

TEST (PatchImage, ReadsEveryParameterFieldAtItsWidth)
{
    // The largest value of every field, and a pattern that differs from field to field.
    std::array<uint32_t, 19> full {};
    // Widths in the order of the entry's fields, 159 bits in all. With every bit set, a width read
    // too small would lose the top bit of its field.
    const unsigned widths[19] = { 12, 12, 12, 12, 12, 8, 8, 8, 12, 8, 8, 8, 12, 8, 8, 8, 1, 1, 1 };
    for (size_t i = 0; i < 19; ++i)
        full[i] = (1u << widths[i]) - 1;
    const auto pattern = countingParams (3);

    const auto bytes = PatchImageBuilder().module (0x1FFFFFFF, full).module (0x05000001, pattern)
                           .values ({ 0x1FF, 0x155, 0x0AA, 0x1FF, 0x001, 0x100, 0x1FF, 127, 15, 0, 15, 9 })
                           .build();
    DevicePatch patch;
    ASSERT_TRUE (parsePatchImage (toBlock (bytes), patch, english));

    ASSERT_EQ (patch.modules.size(), 2u);
    EXPECT_EQ (patch.modules[0].effectId, 0x1FFFFFFFu);
    EXPECT_EQ (patch.modules[0].params, asVector (full));
    EXPECT_EQ (patch.modules[1].params, asVector (pattern));
    EXPECT_EQ (patch.values, (std::array<uint32_t, 12> { 0x1FF, 0x155, 0x0AA, 0x1FF, 0x001, 0x100, 0x1FF, 127, 15, 0, 15, 9 }));
}

TEST (PatchImage, ReadsTheJapaneseCommentAsUtf8)
{
    const auto bytes = sim::typicalPatchImage().build();
    DevicePatch patch;
    ASSERT_TRUE (parsePatchImage (toBlock (bytes), patch, japanese));
    // The CharPointer_UTF8 wrapper is needed because juce::String takes a plain char pointer as
    // ASCII.
    EXPECT_EQ (patch.comment, juce::String (juce::CharPointer_UTF8 ("\xe3\x83\xaa\xe3\x83\xbc\xe3\x83\x89")).toStdString());
}

TEST (PatchImage, ACommentThatIsNotTextArrivesAsValidUtf8)
{
    // 0xC3 opens a two-byte sequence that "(" cannot continue, so only the 0xC3 is replaced, by
    // the three bytes of U+FFFD, and "(" survives. The second text has continuation bytes without
    // a lead byte; its result only has to be valid and not empty.
    const auto bytes = PatchImageBuilder().englishComment ("ab\xC3(cd").japaneseComment ("\x82\xA0\x82").build();
    DevicePatch patch;
    ASSERT_TRUE (parsePatchImage (toBlock (bytes), patch, english));
    EXPECT_EQ (patch.comment, "ab\xEF\xBF\xBD(cd");
    ASSERT_TRUE (parsePatchImage (toBlock (bytes), patch, japanese));
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (patch.comment.c_str(), int (patch.comment.size())));
    EXPECT_FALSE (patch.comment.empty());
}

TEST (PatchImage, ATwoSlotEffectFoldsIntoOneModule)
{
    // Id 1 means the second half of the entry before it. The module keeps the params of its first
    // entry, not those of the second.
    const auto bytes = PatchImageBuilder().module (5, countingParams (1)).module (1).module (0).build();
    DevicePatch patch;
    ASSERT_TRUE (parsePatchImage (toBlock (bytes), patch, english));

    EXPECT_EQ (patch.effectIds, (std::vector<uint32_t> { 5, 1, 0 }));
    ASSERT_EQ (patch.modules.size(), 2u);
    EXPECT_EQ (patch.modules[0].effectId, 5u);
    EXPECT_EQ (patch.modules[0].extraSlots, 1);
    EXPECT_EQ (patch.modules[0].params, asVector (countingParams (1)));
    EXPECT_EQ (patch.modules[1].effectId, 0u);
    EXPECT_EQ (patch.modules[1].extraSlots, 0);
}

TEST (PatchImage, ASecondHalfEntryBeforeAnyModuleIsIgnored)
{
    // An id of 1 with no module before it has nothing to extend. It must not touch the back of an
    // empty list, nor give the 7 after it an extra slot.
    const auto bytes = PatchImageBuilder().module (1).module (7).build();
    DevicePatch patch;
    ASSERT_TRUE (parsePatchImage (toBlock (bytes), patch, english));
    ASSERT_EQ (patch.modules.size(), 1u);
    EXPECT_EQ (patch.modules[0].effectId, 7u);
    EXPECT_EQ (patch.modules[0].extraSlots, 0);
}

TEST (PatchImage, ReparsingKeepsTheSwitchStatesAndDropsModulesThePatchNoLongerHas)
{
    DevicePatch patch;
    ASSERT_TRUE (parsePatchImage (toBlock (PatchImageBuilder().module (5).module (6).module (7).build()), patch, english));
    for (auto& module : patch.modules)
        module.on = module.onSecondHalf = 1;

    // The flags stay with the position, not the effect: 8 takes over those of 5, and 9 those of 6.
    ASSERT_TRUE (parsePatchImage (toBlock (PatchImageBuilder().module (8).module (9).build()), patch, english));
    ASSERT_EQ (patch.modules.size(), 2u);
    EXPECT_EQ (patch.modules[0].effectId, 8u);
    EXPECT_EQ (patch.modules[1].effectId, 9u);
    EXPECT_EQ (patch.modules[0].on, 1);
    EXPECT_EQ (patch.modules[1].onSecondHalf, 1);
}

TEST (PatchImage, MissingModuleOrValueChunksLeaveThoseFieldsAsTheyWere)
{
    DevicePatch patch;
    ASSERT_TRUE (parsePatchImage (toBlock (sim::typicalPatchImage().build()), patch, english));
    const auto modules = patch.modules;
    const auto values = patch.values;

    // The ids come from the header and still change to 3 and 4, while the module list keeps the
    // eight modules of the first image. After such an image effectIds and modules no longer match.
    const auto bytes = PatchImageBuilder().name ("Bare").module (3).module (4)
                           .withoutChunk ("EDTB").withoutChunk ("PPRM").build();
    ASSERT_TRUE (parsePatchImage (toBlock (bytes), patch, english));
    EXPECT_EQ (patch.name, "Bare");
    EXPECT_EQ (patch.effectIds, (std::vector<uint32_t> { 3, 4 }));
    EXPECT_EQ (patch.modules.size(), modules.size());
    EXPECT_EQ (patch.modules[0].effectId, modules[0].effectId);
    EXPECT_EQ (patch.values, values);
}

TEST (PatchImage, KeepsOnlyTheTotalLengthOfALongerTransfer)
{
    auto bytes = sim::typicalPatchImage().build();
    const auto image = bytes;
    bytes.resize (bytes.size() + 200, 0); // the zero padding of a transfer

    DevicePatch patch;
    ASSERT_TRUE (parsePatchImage (toBlock (bytes), patch, english));
    EXPECT_EQ (imageBytes (patch), image);
}

TEST (PatchImage, BytesThatSpellATagInsideOtherDataAreNotTakenForTheChunk)
{
    // A comment that holds what looks like a "PPRM" chunk, before the real one, and an effect id
    // whose bytes spell "TXE1".
    std::string comment = "see PPRM";
    // Forges the rest of a chunk: length 16, lowest byte first, then 16 bytes of 0xFF that would
    // read as values with all bits set. The explicit count of 4 keeps the zero bytes, which would
    // otherwise end the string.
    comment += std::string ("\x10\0\0\0", 4) + std::string (16, '\xFF');
    const uint32_t idSpellingTag = makeTag ("TXE1");
    const auto bytes = PatchImageBuilder().module (idSpellingTag).englishComment (comment)
                           .values ({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }).build();

    DevicePatch patch;
    ASSERT_TRUE (parsePatchImage (toBlock (bytes), patch, english));
    // "see PPRM" is eight characters, and the 0x10 of the forged length is the ninth.
    EXPECT_EQ (patch.comment, comment.substr (0, 9)); // up to the first zero byte
    EXPECT_EQ (patch.values, (std::array<uint32_t, 12> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
    EXPECT_EQ (patch.effectIds, (std::vector<uint32_t> { idSpellingTag }));
    ASSERT_EQ (patch.modules.size(), 1u);
    EXPECT_EQ (patch.modules[0].effectId, idSpellingTag & 0x1FFFFFFF); // the entry's id field is 29 bits
}

TEST (PatchImage, ACommentFillingItsChunkHasNoTerminator)
{
    // No zero byte ends the text, so the reader has to stop at the chunk's length and not run on
    // into what follows.
    const auto bytes = PatchImageBuilder().englishComment ("12345678").build();
    DevicePatch patch;
    ASSERT_TRUE (parsePatchImage (toBlock (bytes), patch, english));
    EXPECT_EQ (patch.comment, "12345678");
}

namespace
{
    // One image that must be refused; what names it in a failure message, and make builds its
    // bytes only when the case runs.
    struct MalformedImage
    {
        const char* what;
        std::function<Bytes()> make;
    };

    Bytes typical() { return sim::typicalPatchImage().build(); }

    Bytes withU32 (Bytes bytes, size_t offset, uint32_t value)
    {
        putU32 (bytes, offset, value);
        return bytes;
    }

    const std::vector<MalformedImage>& malformedImages()
    {
        // Offset 4 holds the total length and offset 12 the module count. Two cases aim at 32-bit
        // sums: 0x40000001 ids of 4 bytes wrap to 4, and a chunk length of 0xFFFFFFF8 plus 8 bytes
        // for tag and length wraps to 0, so both would pass a simple check against the end. The 47
        // bytes of module data are one short of two 24-byte entries.
        static const std::vector<MalformedImage> cases {
            { "empty", [] { return Bytes {}; } },
            { "three bytes", [] { return Bytes { 'P', 'T', 'C' }; } },
            { "header cut short", [] { auto b = typical(); b.resize (35); return b; } },
            { "no header tag", [] { auto b = typical(); b[0] = 'X'; return b; } },
            { "header tag not at the start", [] { auto b = typical(); b.insert (b.begin(), 0); return b; } },
            { "total length past the end", [] { auto b = typical(); return withU32 (b, 4, uint32_t (b.size() + 1)); } },
            { "total length of 4 GiB", [] { return withU32 (typical(), 4, 0xFFFFFFFF); } },
            { "total length inside the header", [] { return withU32 (typical(), 4, 40); } },
            { "ten module entries, one more than the pedal's slots",
              [] { PatchImageBuilder b; for (uint32_t i = 0; i < 10; ++i) b.module (i + 2); return b.build(); } },
            { "module count that wraps in 32 bits", [] { return withU32 (typical(), 12, 0x40000001); } },
            { "module count of 4 G", [] { return withU32 (typical(), 12, 0xFFFFFFFF); } },
            { "more ids declared than the header holds",
              [] { return PatchImageBuilder().module (5).module (6).moduleCount (9).build(); } },
            { "chunk length past the end",
              [] { return PatchImageBuilder().module (5).chunkLength ("TXJ1", 1000).build(); } },
            { "chunk length that wraps in 32 bits",
              [] { return PatchImageBuilder().module (5).chunkLength ("TXE1", 0xFFFFFFF8).build(); } },
            { "last chunk cut short by the end",
              [] { return PatchImageBuilder().module (5).chunkLength ("PPRM", 17).build(); } },
            { "fewer module entries than the count",
              [] { return PatchImageBuilder().module (5).module (6).chunkData ("EDTB", Bytes (47, 0)).build(); } },
            { "values chunk shorter than its bits",
              [] { return PatchImageBuilder().module (5).chunkData ("PPRM", Bytes (10, 0xFF)).build(); } },
            { "no comment chunk of the interface language",
              [] { return PatchImageBuilder().module (5).withoutChunk ("TXE1").build(); } },
        };
        return cases;
    }
}

TEST (PatchImage, AMalformedImageIsRefusedAndChangesNothing)
{
    DevicePatch before;
    ASSERT_TRUE (parsePatchImage (toBlock (PatchImageBuilder().name ("Kept").module (2).module (3).build()), before, english));
    // Set by hand after the parse, so a refusal that first cleared or rebuilt the patch would lose
    // these two values.
    before.number = 17;
    before.modules[0].on = 1;

    for (const auto& malformed : malformedImages())
    {
        SCOPED_TRACE (malformed.what);
        DevicePatch patch = before;
        const auto bytes = malformed.make();
        EXPECT_FALSE (parsePatchImage (toBlock (bytes), patch, english));
        expectSamePatch (patch, before);
    }
}

TEST (PatchImage, AnImageWithOnlyTheOtherLanguagesCommentIsRefused)
{
    const auto japaneseOnly = PatchImageBuilder().name ("JP").module (5).withoutChunk ("TXE1").build();
    DevicePatch patch;
    EXPECT_FALSE (parsePatchImage (toBlock (japaneseOnly), patch, english));
    // Even the name, which this image does have, must stay unset: the missing comment has to be
    // noticed before anything is stored.
    expectSamePatch (patch, DevicePatch {});
    EXPECT_TRUE (parsePatchImage (toBlock (japaneseOnly), patch, japanese));
    EXPECT_EQ (patch.name, "JP");
}

TEST (PatchImage, UnpackingChecksTheEntriesItIsGiven)
{
    const auto entry = sim::moduleEntry (9, countingParams (2));
    DevicePatch patch;
    // unpackEffectModules takes the number of entries from the patch, so moduleCount must be set
    // first. One entry is too short for a count of 2, and the call then keeps nothing, not even
    // the entry that is there.
    patch.moduleCount = 2;
    EXPECT_FALSE (unpackEffectModules (entry.data(), entry.size(), patch));
    EXPECT_TRUE (patch.modules.empty());

    patch.moduleCount = 1;
    ASSERT_TRUE (unpackEffectModules (entry.data(), entry.size(), patch));
    ASSERT_EQ (patch.modules.size(), 1u);
    EXPECT_EQ (patch.modules[0].params, asVector (countingParams (2)));
}
