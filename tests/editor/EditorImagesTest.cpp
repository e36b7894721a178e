/*
 * Checks that each of the editor's pictures has its declared pixel size and something visible in
 * it, and that drawing one takes up half that size on the canvas.
 */
#include "editor/EditorImages.h"
#include "guisupport/PixelProbe.h"

#include <gtest/gtest.h>

TEST (EditorImages, EachPictureHasItsPixelSizeAndIsDrawn)
{
    using Id = EditorImages::Id;
    // Walks the ids by number, so an id outside lampOff to insertionMarker would not be covered.
    for (int i = int (Id::lampOff); i <= int (Id::insertionMarker); ++i)
    {
        const auto id = Id (i);
        const auto image = EditorImages::get (id);
        EXPECT_EQ (image.getBounds(), EditorImages::sizeOf (id)) << i;
        EXPECT_FALSE (image.getBounds().isEmpty()) << i;
        EXPECT_FALSE (pixels::allTransparent (image)) << i;
    }
    EXPECT_EQ (EditorImages::sizeOf (Id::emptySlotBand), juce::Rectangle<int> (406, 48));
    EXPECT_EQ (EditorImages::sizeOf (Id::insertionMarker), juce::Rectangle<int> (26, 114));
    EXPECT_NE (EditorImages::get (Id::lampOn).getPixelAt (24, 30), EditorImages::get (Id::lampOff).getPixelAt (24, 30));
}

TEST (EditorImages, PicturesAreShownAtHalfSize)
{
    juce::Image canvas (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (canvas);
        EditorImages::drawHalf (g, EditorImages::Id::insertionMarker, 10.0f, 0.0f);
    }
    // The I-beam's stem (x 11..15 of 26) lands at 10 + 5.5..7.5; nothing below 57 (114 / 2).
    EXPECT_GT (canvas.getPixelAt (16, 30).getAlpha(), 128);
    EXPECT_EQ (canvas.getPixelAt (16, 60).getAlpha(), 0);
    // Half of 26 is 13, so the picture ends at x 23 and 30 lies outside it.
    EXPECT_EQ (canvas.getPixelAt (30, 30).getAlpha(), 0);
}
