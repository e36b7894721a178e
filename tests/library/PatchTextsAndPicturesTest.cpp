/*
 * Checks the texts, colours and pictures of the patch library without opening a window. Effect
 * lines and patch names are compared as exact strings, and bank colours as exact values. The
 * pictures are drawn and sampled at a few points: coloured points go through pixels::near, while
 * points outside the shape must have an alpha of exactly zero.
 */
#include "library/LibraryImages.h"
#include "library/PatchEffectLines.h"
#include "library/PatchListColours.h"
#include "library/PatchNameText.h"
#include "guisupport/PixelProbe.h"

#include <gtest/gtest.h>

namespace
{
    // The blanks around "Delay" are deliberate: the expected lines hold the name without them. The
    // cases keep pointers to these members, so the object must outlive the table.
    struct Effects
    {
        Effects()
        {
            bypass.effectId = 0;
            bypass.displayName = "Bypass";
            delay.effectId = 0x01000010;
            delay.displayName = " Delay ";
            stereo.effectId = 0x05000001;
            stereo.displayName = "WideChorus";
        }
        KfxEffect bypass, delay, stereo;
    };

    // Makes one module per entry, whose value counts the slots an effect takes beyond its first: {
    // 1, 0 } is a two-slot effect followed by a one-slot effect.
    DevicePatch patchOf (std::vector<uint8_t> extraSlots)
    {
        DevicePatch patch;
        for (const auto extra : extraSlots)
        {
            PatchModule module;
            module.extraSlots = extra;
            patch.modules.push_back (module);
        }
        return patch;
    }

    TEST (PatchEffectLines, OneLinePerSlotOfThePedal)
    {
        Effects e;
        const struct { const char* what; DevicePatch patch; std::vector<KfxEffect*> effects; int slots; const char* lines; } cases[] {
            { "a short chain: the remaining slots by number", patchOf ({ 0, 0 }), { &e.delay, &e.bypass }, 4,
              "Delay\n(2)\n(3)\n(4)\n" },
            { "a two-slot effect takes two lines", patchOf ({ 1, 0 }), { &e.stereo, &e.delay }, 4,
              "WideChorus\n(WideChorus)\nDelay\n(4)\n" },
            { "an effect without a module record takes one slot", patchOf ({}), { &e.stereo, &e.delay }, 3,
              "WideChorus\nDelay\n(3)\n" },
            { "no slots", patchOf ({ 0 }), { &e.delay }, 0, "" },
        };
        for (const auto& c : cases)
            EXPECT_EQ (patchEffectLines (c.patch, c.effects, c.slots), juce::String (c.lines)) << c.what;
    }

    TEST (PatchNameText, OneCharacterPerByteBothWays)
    {
        // The literal is split because a hex escape takes every hex digit after it, so "\x7fA"
        // would be read as one escape. The length of 7 counts bytes, with \xe9 as one.
        const std::string name { "Caf\xe9 \x7f" "A", 7 };
        const auto text = PatchNameText::toText (name);
        EXPECT_EQ (text.length(), 7);
        EXPECT_EQ (text[3], juce::juce_wchar (0xE9));
        EXPECT_EQ (PatchNameText::fromText (text), name);
        // The three UTF-8 bytes after the "a" form one character that has no single-byte value, so
        // one question mark comes back, not three.
        EXPECT_EQ (PatchNameText::fromText (juce::String::fromUTF8 ("a\xe3\x81\x82")), "a?");
    }

    TEST (PatchListColours, BankColoursByRowAndBank)
    {
        // The arguments are the row and the number of rows per bank. Row 10 with banks of 10 opens
        // the second bank and gets another colour than row 0, while row 104 is the fifth row of
        // its bank and matches row 0.
        EXPECT_EQ (PatchListColours::bankColour (0, 10), juce::Colour (112, 142, 194));
        EXPECT_EQ (PatchListColours::bankColour (1, 10), juce::Colour (99, 120, 155));
        EXPECT_EQ (PatchListColours::bankColour (10, 10), juce::Colour (140, 126, 194));
        EXPECT_EQ (PatchListColours::bankColour (104, 10), juce::Colour (112, 142, 194)); // bank 10 wraps
        // A layout without banks neither divides by zero nor picks another colour.
        EXPECT_EQ (PatchListColours::bankColour (37, 0), juce::Colour (99, 120, 155));
    }

    TEST (LibraryImages, DrawnAtTheirSizesInTheirColours)
    {
        const auto sign = LibraryImages::warningSign();
        EXPECT_EQ (sign.getBounds(), juce::Rectangle<int> (0, 0, 32, 32));
        EXPECT_TRUE (pixels::near (sign.getPixelAt (8, 16), PatchListColours::warningFill));
        EXPECT_TRUE (pixels::near (sign.getPixelAt (16, 12), PatchListColours::warningMark));
        EXPECT_EQ (sign.getPixelAt (1, 1).getAlpha(), 0);

        using State = LibraryImages::ButtonState;
        const std::pair<State, juce::Colour> states[] { { State::normal, PatchListColours::triangleNormal },
                                                        { State::over, PatchListColours::triangleOver },
                                                        { State::pressed, PatchListColours::trianglePressed },
                                                        { State::disabled, PatchListColours::triangleDisabled } };
        for (const auto& [state, colour] : states)
        {
            // Both directions are sampled near their wide side: row 3 of 12 for the triangle
            // pointing down, row 9 for the one pointing up. The point (2, 2) lies beside the upper
            // tip, so it must stay transparent.
            const auto down = LibraryImages::triangle (LibraryImages::Triangle::down, state);
            const auto up = LibraryImages::triangle (LibraryImages::Triangle::up, state);
            EXPECT_EQ (down.getBounds(), juce::Rectangle<int> (0, 0, 20, 12));
            EXPECT_TRUE (pixels::near (down.getPixelAt (10, 3), colour));
            EXPECT_TRUE (pixels::near (up.getPixelAt (10, 9), colour));
            EXPECT_EQ (up.getPixelAt (2, 2).getAlpha(), 0);
        }

        const auto arrow = LibraryImages::saveArrow();
        EXPECT_EQ (arrow.getBounds(), juce::Rectangle<int> (0, 0, 70, 50));
        // Both points lie on the middle row of the 50-pixel height. In column 20 the arrow does
        // not reach up to row 8.
        EXPECT_TRUE (pixels::near (arrow.getPixelAt (20, 25), PatchListColours::saveArrow));
        EXPECT_TRUE (pixels::near (arrow.getPixelAt (60, 25), PatchListColours::saveArrow));
        EXPECT_EQ (arrow.getPixelAt (20, 8).getAlpha(), 0);
    }
}
