/*
 * Renders the device overlay, a button and table headers into off-screen images and compares
 * chosen areas with a plain background colour, so no window has to be shown. Areas that must stay
 * empty are checked beside areas that must hold something, which pins where a drawing sits without
 * comparing whole pictures. The interface images are checked for size and content, and typefaces
 * are compared by glyph offsets rather than pixels. Tests that need a look-and-feel make their
 * own, so none relies on another having run first.
 */
#include "ui/AppImages.h"
#include "ui/DeviceStateOverlay.h"
#include "ui/ScriptFallbackTypeface.h"
#include "ui/TonvaraLookAndFeel.h"
#include "guisupport/PixelProbe.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour pageBackground (26, 30, 36);

    // The opaque fill comes first, so a pixel that differs from pageBackground was drawn by the
    // overlay; a state that draws nothing leaves one flat colour.
    juce::Image drawOverlay (int width, int height, DeviceState state)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (pageBackground);
        drawDeviceStateOverlay (g, width, height, state);
        return image;
    }
}

TEST (DeviceStateOverlay, NoDeviceNoticeIsPlacedByTheWidth)
{
    // In both cases the text column lies 120 pixels right of the picture's left edge: 280 + 120 =
    // 400 and 0 + 120 = 120.
    struct Case { int width, left, textLeft; };
    for (const auto c : { Case { 1280, 280, 400 }, Case { 700, 0, 120 } })
    {
        SCOPED_TRACE (c.width);
        EXPECT_EQ (DeviceStateOverlay::noticeLeft (c.width), c.left);
        EXPECT_EQ (DeviceStateOverlay::textLeft (c.width), c.textLeft);

        // With cy = 301 the picture covers rows 251 to 349; the empty areas checked at the end are
        // rows 0 to 250 and 351 to 601.
        const int height = 602, cy = height / 2;
        const auto image = drawOverlay (c.width, height, DeviceState::Offline);

        // The pedal picture: 99 x 99 on screen, its top-left corner at (left, cy - 50).
        EXPECT_TRUE (pixels::anyDiffers (image, { c.left, cy - 50, 99, 99 }, pageBackground));
        // At width 700 left is 0 and this area has no columns, so the margin is really tested at
        // width 1280.
        EXPECT_FALSE (pixels::anyDiffers (image, { 0, 0, c.left, height }, pageBackground));

        // The heading and both lines start at the text column, right of the picture.
        const auto rightOfPicture = juce::Rectangle<int> (c.left + 99, 0, c.width, height);
        // The search starts past the picture's 99 columns, otherwise the picture would be found
        // before the heading. It covers rows 261 to 320.
        const auto heading = rightOfPicture.withY (cy - 40).withHeight (60);
        const auto first = pixels::firstDifferingColumn (image, heading, pageBackground);
        EXPECT_GE (first, c.textLeft);
        // The ink of a first letter can begin slightly right of its origin, so at width 1280
        // columns 400 to 406 are accepted.
        EXPECT_LE (first, c.textLeft + 6);
        EXPECT_TRUE (pixels::anyDiffers (image, { c.textLeft, cy + 25, c.width / 3, 20 }, pageBackground));

        // Nothing above the heading or below the second line.
        EXPECT_FALSE (pixels::anyDiffers (image, { 0, 0, c.width, cy - 50 }, pageBackground));
        EXPECT_FALSE (pixels::anyDiffers (image, { 0, cy + 50, c.width, height - cy - 50 }, pageBackground));
    }
}

TEST (DeviceStateOverlay, OtherStatesShowOnlyTheirHeadingOrNothing)
{
    // The heading band is rows 261 to 320 and the "no lines" area begins at row 321, directly
    // below it, so a notice line drawn there would be caught.
    const int width = 1280, height = 602, cy = height / 2;
    for (const auto state : { DeviceState::Loading, DeviceState::Error, DeviceState::AllInitializing })
    {
        const auto image = drawOverlay (width, height, state);
        EXPECT_TRUE (pixels::anyDiffers (image, { 400, cy - 40, 400, 60 }, pageBackground));
        EXPECT_FALSE (pixels::anyDiffers (image, { 0, 0, 400, height }, pageBackground)) << "no picture";
        EXPECT_FALSE (pixels::anyDiffers (image, { 0, cy + 20, width, height - cy - 20 }, pageBackground)) << "no lines";
    }
    for (const auto state : { DeviceState::Connected, DeviceState::UpgradingFx, DeviceState::Unloading })
        EXPECT_FALSE (pixels::anyDiffers (drawOverlay (width, height, state), { 0, 0, width, height }, pageBackground));
}

TEST (TonvaraLookAndFeel, ButtonBackgroundIsAnOutlineOnlyAndNothingWhenTransparent)
{
    TonvaraLookAndFeel look;
    juce::TextButton button;
    button.setSize (60, 26);
    const juce::Colour canvas (0, 0, 0);

    const auto draw = [&] (juce::Colour colour)
    {
        juce::Image image (juce::Image::RGB, 60, 26, true);
        juce::Graphics g (image);
        g.fillAll (canvas);
        look.drawButtonBackground (g, button, colour, false, false);
        return image;
    };

    EXPECT_FALSE (pixels::anyDiffers (draw (juce::Colours::transparentBlack), { 0, 0, 60, 26 }, canvas, 0));

    const auto outlined = draw (juce::Colour (200, 100, 50));
    EXPECT_TRUE (pixels::near (outlined.getPixelAt (30, 2), juce::Colour (200, 100, 50), 60)) << "top edge";
    // This area keeps 8 pixels away from each side of the 60 x 26 button (60 - 16 = 44, 26 - 16 =
    // 10), so the outline itself does not count as fill.
    EXPECT_FALSE (pixels::anyDiffers (outlined, { 8, 8, 44, 10 }, canvas, 0)) << "no fill";
    EXPECT_FALSE (pixels::anyDiffers (outlined, { 0, 0, 60, 1 }, canvas, 0)) << "inset by 2";
}

TEST (TonvaraLookAndFeel, WindowButtonsExistForMinimiseMaximiseAndCloseOnly)
{
    TonvaraLookAndFeel look;
    // These are the single flags of JUCE's title bar buttons; 3 and 5 below are combinations of
    // them, which must not yield a button.
    for (const auto type : { 1, 2, 4 })
    {
        // The look-and-feel hands over a raw pointer that the caller owns, so the unique_ptr
        // deletes the button.
        std::unique_ptr<juce::Button> button (look.createDocumentWindowButton (type));
        EXPECT_NE (button, nullptr) << type;
    }
    for (const auto type : { 0, 3, 5, 8 })
        EXPECT_EQ (std::unique_ptr<juce::Button> (look.createDocumentWindowButton (type)), nullptr) << type;
}

TEST (TonvaraLookAndFeel, TableHeaderStripIsAtMostFivePixels)
{
    TonvaraLookAndFeel look;
    const juce::Colour band (54, 66, 79), strip (40, 47, 57);

    for (const auto height : { 4, 12 })
    {
        SCOPED_TRACE (height);
        juce::TableHeaderComponent header;
        header.addColumn ("Name", 1, 100);
        header.setSize (300, height);
        juce::Image image (juce::Image::RGB, 300, height, true);
        juce::Graphics g (image);
        look.drawTableHeaderBackground (g, header);

        // At height 4 the strip takes all four rows; at height 12 rows 0 to 6 are band and 7 to 11
        // strip. Column 200 is sampled because it lies beyond the only table column, which ends at
        // 100, and so away from its separator.
        const auto stripHeight = std::min (height, 5);
        for (int y = 0; y < height; ++y)
            EXPECT_TRUE (pixels::near (image.getPixelAt (200, y), y >= height - stripHeight ? strip : band, 2)) << y;
        EXPECT_TRUE (pixels::near (image.getPixelAt (98, 0), strip, 2)) << "column separator";
    }
}

TEST (TonvaraLookAndFeel, FavColumnShowsTheStarAndNeverItsName)
{
    TonvaraLookAndFeel look;
    juce::TableHeaderComponent header;
    header.setSize (200, 30);
    const juce::Colour canvas (54, 66, 79), nameGrey (169, 169, 169), starOrange (247, 170, 103);

    const auto draw = [&] (const juce::String& name)
    {
        juce::Image image (juce::Image::RGB, 60, 30, true);
        juce::Graphics g (image);
        g.fillAll (canvas);
        look.drawTableHeaderColumn (g, header, name, 1, 60, 30, false, false, 0);
        return image;
    };

    // Counts pixels close to a colour. The canvas is far from both the grey and the orange, so
    // untouched background adds nothing to either count.
    const auto countNear = [] (const juce::Image& image, juce::Colour colour)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += pixels::near (image.getPixelAt (x, y), colour, 20) ? 1 : 0;
        return n;
    };

    const auto fav = draw ("Fav");
    EXPECT_GT (countNear (fav, starOrange), 20);
    EXPECT_EQ (countNear (fav, nameGrey), 0);

    const auto named = draw ("Name");
    // Smoothed letter edges blend into the canvas and few pixels reach the full grey, hence a
    // lower bound than for the star.
    EXPECT_GT (countNear (named, nameGrey), 5);
    EXPECT_EQ (countNear (named, starOrange), 0);
}

TEST (AppImages, EveryImageHasItsPixelSizeAndIsNotEmpty)
{
    using Id = AppImages::Id;
    // The pixel sizes are twice the size on screen: the device picture's 198 gives the 99 that the
    // overlay test looks for.
    struct Case { Id id; int size; };
    for (const auto c : { Case { Id::tickOn, 32 }, Case { Id::tickOff, 32 }, Case { Id::star, 32 },
                          Case { Id::device, 198 }, Case { Id::knob, 108 }, Case { Id::knobBipolar, 108 } })
    {
        const auto image = AppImages::get (c.id);
        EXPECT_EQ (image.getWidth(), c.size);
        EXPECT_EQ (image.getHeight(), c.size);
        EXPECT_FALSE (pixels::allTransparent (image));
    }

    // Two identical boxes would pass the size and content checks above, so the pair is also
    // compared pixel by pixel.
    const auto on = AppImages::get (Id::tickOn), off = AppImages::get (Id::tickOff);
    int differing = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            differing += on.getPixelAt (x, y) != off.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 20) << "the ticked box is told apart from the empty one";
}

TEST (TonvaraLookAndFeel, LatinTextKeepsTheRunsFaceAndJapaneseCharactersFallBack)
{
    for (const auto c : { juce::juce_wchar ('A'), juce::juce_wchar ('['), juce::juce_wchar (0xE9) })
        EXPECT_FALSE (ScriptFallbackTypeface::isJapaneseCharacter (c)) << int (c);
    // One character each from hiragana, katakana, kanji and the full-width forms.
    for (const auto c : { juce::juce_wchar (0x3042), juce::juce_wchar (0x30A8), juce::juce_wchar (0x5143), juce::juce_wchar (0xFF01) })
        EXPECT_TRUE (ScriptFallbackTypeface::isJapaneseCharacter (c)) << int (c);

    // An English run: a caption measures as in the Latin face itself, so nothing laid out for it moves.
    TonvaraLookAndFeel look;
    const juce::Font latin ("Liberation Sans", 20.0f, juce::Font::bold);
    const auto mapped = look.getTypefaceForFont (latin);
    // Created directly from the system, without the look-and-feel, so it serves as the reference
    // for the mapped face.
    const auto plain = juce::Typeface::createSystemTypefaceFor (latin);
    ASSERT_NE (mapped, nullptr);
    ASSERT_NE (plain, nullptr);
    EXPECT_FLOAT_EQ (mapped->getStringWidth ("[MODULATION]"), plain->getStringWidth ("[MODULATION]"));
    EXPECT_FLOAT_EQ (mapped->getAscent(), plain->getAscent());

    // Mixed text: the Latin part keeps its offsets, the Japanese part follows it.
    juce::Array<int> glyphs, mixedGlyphs;
    juce::Array<float> offsets, mixedOffsets;
    plain->getGlyphPositions ("FX", glyphs, offsets);
    mapped->getGlyphPositions (juce::String ("FX") + juce::String::charToString (0x30A8), mixedGlyphs, mixedOffsets);
    // There is one offset more than there are glyphs, the last being the end of the text. Both
    // sizes are asserted because the lines below index into the arrays.
    ASSERT_EQ (mixedGlyphs.size(), 3);
    ASSERT_EQ (mixedOffsets.size(), 4);
    // Offset 2 is the end of "FX" in the plain face and the start of the third glyph in the mixed
    // text, so equality means the fallback did not shift it.
    EXPECT_FLOAT_EQ (mixedOffsets[2], offsets[2]);
    EXPECT_GT (mixedOffsets[3], mixedOffsets[2]);
    juce::Path katakana;
    // The glyph number is looked up in the mapped face that issued it; a non-empty outline shows
    // that the character is actually drawn, beyond merely taking up width.
    EXPECT_TRUE (mapped->getOutlineForGlyph (mixedGlyphs[2], katakana));
    EXPECT_FALSE (katakana.isEmpty());
}
