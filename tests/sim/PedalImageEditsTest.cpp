/*
 * Applies edits to patch images in place and checks that the bytes still agree with each other. An
 * edit that adds, moves or deletes an entry must also shift the per-entry bits in the mask values
 * and update two stored lengths, so the tests read back ids, masks and lengths together. Refused
 * edits must return false and leave the image as it was, and values too wide for their field are
 * cut.
 */
#include "sim/PatchImageBuilder.h"
#include "sim/PedalImageEdits.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    namespace Edit = PedalImageEdits;
    using sim::PatchImageBuilder;
    using Bytes = Edit::Bytes;

    constexpr uint32_t a = 0x01000001, b = 0x02000002, c = 0x03000003, restrictedA = 0x0B000001, restrictedB = 0x0B000002;

    // Copies the bytes because the offset need not be aligned for a uint32_t. The caller must keep
    // at + 4 within the image.
    uint32_t u32At (const Bytes& image, size_t at)
    {
        uint32_t v = 0;
        std::memcpy (&v, image.data() + at, 4);
        return v;
    }

    std::vector<uint32_t> ids (const Bytes& image)
    {
        std::vector<uint32_t> result;
        for (uint32_t s = 0; s < Edit::entryCount (image); ++s)
            result.push_back (*Edit::effectIdAt (image, s));
        return result;
    }

    // The header's total length and the "EDTB" chunk's length follow the entries.
    void expectConsistent (const Bytes& image)
    {
        EXPECT_EQ (u32At (image, 4), image.size());
        const auto edtb = std::search (image.begin(), image.end(), std::begin ("EDTB"), std::begin ("EDTB") + 4);
        // ASSERT leaves only this helper, not the calling test, and needs a function that returns
        // void. It keeps the next line from reading at the end of the image.
        ASSERT_NE (edtb, image.end());
        // The chunk's length follows its four-byte tag and counts 24 bytes an entry, so five
        // entries give 120.
        EXPECT_EQ (u32At (image, size_t (edtb - image.begin()) + 4), Edit::entryCount (image) * 24);
    }

    // a, a two-slot b, c; values[0] marks every entry, values[5] entry 3 (c).
    Bytes chain()
    {
        return PatchImageBuilder().name ("SIM").module (a, { 7 }).module (b).module (1).module (c)
            .values ({ 0xF, 0, 0, 0, 0, 1u << 3, 0, 100, 0, 1, 2, 3 }).build();
    }
}

TEST (PedalImageEdits, ChainEditsKeepIdsEntriesMasksAndLengthsTogether)
{
    auto image = chain();
    ASSERT_TRUE (Edit::setSlotOn (image, 0, true));
    // Entries from slot 1 on move up by one, and their mask bits with them: 0xF becomes binary
    // 11101, or 0x1D, and c's bit goes from 3 to 4. Later steps use the slots this leaves, hence
    // ASSERT.
    ASSERT_TRUE (Edit::addEntry (image, 1));
    EXPECT_EQ (ids (image), (std::vector<uint32_t> { a, 0, b, 1, c }));
    EXPECT_EQ (Edit::value (image, 5), 1u << 4);
    EXPECT_EQ (Edit::value (image, 0), 0x1Du) << "the new entry has no mask bit";
    expectConsistent (image);

    ASSERT_TRUE (Edit::moveEntry (image, 0, 3)); // into the middle of b: lands behind it
    EXPECT_EQ (ids (image), (std::vector<uint32_t> { 0, b, 1, a, c }));
    EXPECT_EQ (Edit::slotParam (image, 3, 0), 7u) << "the entry moved with its effect";
    EXPECT_EQ (Edit::slotOn (image, 3), true) << "and its switch";
    EXPECT_EQ (Edit::slotOn (image, 0), false);
    expectConsistent (image);

    // Deleting b at slot 1 takes its second half along, so c drops two slots and its bit goes from
    // 4 to 2.
    ASSERT_TRUE (Edit::deleteEntry (image, 1));
    EXPECT_EQ (ids (image), (std::vector<uint32_t> { 0, a, c }));
    EXPECT_EQ (Edit::value (image, 5), 1u << 2);
    expectConsistent (image);

    // Retyping moves mask bits as well: slot 0 enters value 3, slot 2 enters value 4, and value 5
    // loses its bit because c, which held it, is replaced.
    ASSERT_TRUE (Edit::retype (image, 0, restrictedA));
    ASSERT_TRUE (Edit::retype (image, 2, restrictedB));
    EXPECT_EQ (Edit::value (image, 3), 1u << 0) << "the first restricted effect";
    EXPECT_EQ (Edit::value (image, 4), 1u << 2) << "a further one";
    EXPECT_EQ (Edit::value (image, 5), 0u) << "no looper any more";
    expectConsistent (image);
}

TEST (PedalImageEdits, AMovedEffectTakesThePlaceOfTheEffectAtItsTargetOnTheChainBeforeTheMove)
{
    // a, a two-slot b, c and an empty effect: slots 0, 1-2, 3, 4.
    const auto base = PatchImageBuilder().name ("MOVE").module (a).module (b).module (1).module (c).module (0).build();
    struct Case { uint32_t from, to; std::vector<uint32_t> ids; };
    // Moving right lands behind the effect at the target, moving left lands before it. From 0 to
    // 1, a passes both slots of b and ends at slot 2; from 3 to 1, c takes slot 1 and b shifts to
    // 2 and 3.
    for (const auto& test : { Case { 0, 1, { b, 1, a, c, 0 } },  // right, behind the two-slot effect
                              Case { 0, 2, { b, 1, a, c, 0 } },  // its second slot names it too
                              Case { 0, 3, { b, 1, c, a, 0 } },
                              Case { 1, 3, { a, c, b, 1, 0 } },  // a two-slot effect one place right
                              Case { 1, 4, { a, c, 0, b, 1 } },
                              Case { 1, 8, { a, c, 0, b, 1 } },  // past the end: at the end
                              Case { 3, 1, { a, c, b, 1, 0 } },  // left, before the two-slot effect
                              Case { 4, 0, { 0, a, b, 1, c } },
                              Case { 1, 0, { b, 1, a, c, 0 } } }) // a two-slot effect left
    {
        SCOPED_TRACE (::testing::Message() << "from " << test.from << " to " << test.to);
        auto image = base;
        ASSERT_TRUE (Edit::moveEntry (image, test.from, test.to));
        EXPECT_EQ (ids (image), test.ids);
        expectConsistent (image);
    }
}

TEST (PedalImageEdits, EditsThePedalCannotMakeChangeNothing)
{
    auto full = PatchImageBuilder().name ("FULL");
    for (int i = 0; i < 9; ++i)
        full.module (a);
    const auto fullImage = full.build();
    const auto base = chain();

    struct Case
    {
        const char* what;
        Bytes image;
        std::function<bool (Bytes&)> edit;
    };
    // The base chain has slots 0 to 3, with slot 2 the second half of b. An edit aimed at that
    // half is refused rather than applied to the whole effect, and so is moving b onto itself. The
    // full patch has nine entries, so even an add at slot 0 fails.
    const Case cases[] = {
        { "add to a full patch", fullImage, [] (Bytes& i) { return Edit::addEntry (i, 0); } },
        { "add past the end", base, [] (Bytes& i) { return Edit::addEntry (i, 5); } },
        { "add between two halves", base, [] (Bytes& i) { return Edit::addEntry (i, 2); } },
        { "delete a second half", base, [] (Bytes& i) { return Edit::deleteEntry (i, 2); } },
        { "delete past the end", base, [] (Bytes& i) { return Edit::deleteEntry (i, 4); } },
        { "move a second half", base, [] (Bytes& i) { return Edit::moveEntry (i, 2, 0); } },
        { "move onto its own second half", base, [] (Bytes& i) { return Edit::moveEntry (i, 1, 2); } },
        { "retype a second half", base, [] (Bytes& i) { return Edit::retype (i, 2, c); } },
        { "a parameter past the entry", base, [] (Bytes& i) { return Edit::setSlotParam (i, 0, 19, 1); } },
        { "a name character past the name", base, [] (Bytes& i) { return Edit::setNameCharacter (i, 10, 'x'); } },
        { "a switch past the entries", base, [] (Bytes& i) { return Edit::setSlotOn (i, 4, true); } },
        { "not an image", Bytes (40, 0), [] (Bytes& i) { return Edit::addEntry (i, 0); } },
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);
        auto image = test.image;
        EXPECT_FALSE (test.edit (image));
        EXPECT_EQ (image, test.image);
    }
}

TEST (PedalImageEdits, ValuesAreCutToTheirFieldWidths)
{
    auto image = chain();
    // A value that is too wide is no refusal: the setter returns true and stores the low bits,
    // 0x1FF becoming 0x7F. Value 8 starts at 0 in chain(), so bits spilling into it would show.
    ASSERT_TRUE (Edit::setValue (image, 7, 0x1FF)); // the level: 7 bits
    EXPECT_EQ (Edit::value (image, 7), 0x7Fu);
    EXPECT_EQ (Edit::value (image, 8), 0u) << "its neighbour is untouched";
    ASSERT_TRUE (Edit::setSlotParam (image, 3, 16, 3)); // a one-bit parameter
    EXPECT_EQ (Edit::slotParam (image, 3, 16), 1u);
    EXPECT_EQ (Edit::slotParam (image, 3, 15), 0u);
}
