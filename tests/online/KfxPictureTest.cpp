/*
 * Checks the BMP decoder and the effect picture built on top of it. Bitmaps are made in memory,
 * and some are then damaged in their headers or cut short; BmpImage::decode gives either a
 * readable image or nothing. KfxPicture::getImage turns such a bitmap into an ARGB image whose
 * opacity comes from the green channel, and keeps a successful result in the record for later
 * calls.
 */
#include "online/BmpImage.h"
#include "online/KfxPicture.h"

#include "sim/EffectFileBuilder.h"

#include <gtest/gtest.h>

using sim::makeBmp;
using sim::makeGreyBmp;
using sim::Rgb;

namespace
{
    // Copies the bytes, since the block may be a temporary that is gone before getImage() reads
    // them.
    KfxPicture pictureOf (const juce::MemoryBlock& bmp)
    {
        KfxPicture picture;
        picture.size = bmp.getSize();
        picture.bmpData = std::make_shared<uint8_t[]> (bmp.getSize());
        std::memcpy (picture.bmpData.get(), bmp.getData(), bmp.getSize());
        return picture;
    }

    const uint8_t* bytes (const juce::MemoryBlock& block) { return static_cast<const uint8_t*> (block.getData()); }

    // Writes the lowest byte first, the order used in BMP headers: 0x0102 becomes 02 01 00 00.
    void patchU32 (juce::MemoryBlock& block, size_t at, uint32_t value)
    {
        for (size_t i = 0; i < 4; ++i)
            block[static_cast<int> (at + i)] = static_cast<char> (value >> (8 * i));
    }
}

TEST (BmpImage, DecodesRowsFromTheTop)
{
    // The colours carry the coordinates, so a mix-up shows: pixel (2, 1) has red 2 and green 10,
    // and with the rows upside down its green would be 0.
    const auto bmp = makeBmp (3, 2, [] (int x, int y) { return Rgb { static_cast<uint8_t> (x), static_cast<uint8_t> (10 * y), 200 }; });
    const auto image = BmpImage::decode (bytes (bmp), bmp.getSize());
    ASSERT_TRUE (image);
    EXPECT_EQ (image->getWidth(), 3);
    EXPECT_EQ (image->getHeight(), 2);
    EXPECT_EQ (image->red (2, 1), 2);
    EXPECT_EQ (image->green (2, 1), 10);
    EXPECT_EQ (image->blue (0, 0), 200);
    EXPECT_EQ (image->green (0, 0), 0);
}

TEST (BmpImage, RefusesWhatIsNoReadableBmpOrTooLarge)
{
    const auto good = makeGreyBmp (2, 2, 7);
    EXPECT_FALSE (BmpImage::decode (nullptr, 0));
    EXPECT_FALSE (BmpImage::decode (bytes (good), 1));
    EXPECT_FALSE (BmpImage::decode (bytes (good), 20)); // cut inside the headers

    // Puts a PNG signature over the first eight bytes and keeps the rest and the length.
    juce::MemoryBlock png ("\x89PNG\r\n\x1a\n", 8);
    png.append (bytes (good) + 8, good.getSize() - 8);
    EXPECT_FALSE (BmpImage::decode (bytes (png), png.getSize()));

    auto wide = good;
    // Offset 18 holds the width and offset 22 the height. One above the limit is enough to be
    // refused.
    patchU32 (wide, 18, BmpImage::maxDimension + 1);
    EXPECT_TRUE (BmpImage::declaresOversize (bytes (wide), wide.getSize()));
    EXPECT_FALSE (BmpImage::decode (bytes (wide), wide.getSize()));

    auto tall = good;
    // A negative height marks rows stored from the top, so the limit has to apply to its
    // magnitude.
    patchU32 (tall, 22, static_cast<uint32_t> (-(BmpImage::maxDimension + 1))); // top-down rows
    EXPECT_TRUE (BmpImage::declaresOversize (bytes (tall), tall.getSize()));
    EXPECT_FALSE (BmpImage::declaresOversize (bytes (good), good.getSize()));

    auto cut = good;
    cut.setSize (good.getSize() - 4); // pixels missing
    EXPECT_FALSE (BmpImage::decode (bytes (cut), cut.getSize()));
}

// Alpha and all three colours become 255 minus green: green 0 gives opaque white, 255 gives full
// transparency, and 100 gives 155.
TEST (KfxPicture, DarkPartsBecomeTheVisibleOnes)
{
    // Green decides; red and blue are ignored.
    auto picture = pictureOf (makeBmp (3, 1, [] (int x, int)
                                       {
                                           if (x == 0)
                                               return Rgb { 255, 0, 255 };
                                           if (x == 1)
                                               return Rgb { 0, 255, 0 };
                                           return Rgb { 100, 100, 100 };
                                       }));
    const auto image = picture.getImage();
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getFormat(), juce::Image::ARGB);

    const auto black = image->getPixelAt (0, 0);
    EXPECT_EQ (black.getAlpha(), 255);
    EXPECT_EQ (black.getRed(), 255);
    EXPECT_EQ (black.getGreen(), 255);
    EXPECT_EQ (black.getBlue(), 255);

    EXPECT_EQ (image->getPixelAt (1, 0).getAlpha(), 0);

    const auto grey = image->getPixelAt (2, 0);
    EXPECT_EQ (grey.getAlpha(), 155);
    // JUCE stores ARGB colours multiplied by alpha, and rounding costs precision: 155 at alpha 155
    // is kept as about 94 and read back as roughly 155, hence the tolerance of 1.
    EXPECT_NEAR (grey.getRed(), 155, 1);
    EXPECT_NEAR (grey.getGreen(), 155, 1);
    EXPECT_NEAR (grey.getBlue(), 155, 1);
}

TEST (KfxPicture, DecodesOnceAndSharesTheImage)
{
    auto picture = pictureOf (makeGreyBmp (4, 3, 0));
    const auto first = picture.getImage();
    ASSERT_NE (first, nullptr);
    // The same pointer comes back, so the second call did not decode again.
    EXPECT_EQ (picture.getImage(), first);
    EXPECT_EQ (first->getWidth(), 4);
    EXPECT_EQ (first->getHeight(), 3);

    picture.bmpData.reset(); // the decoded image stays with its holders and the record
    EXPECT_EQ (picture.getImage(), first);
}

TEST (KfxPicture, NoBytesOrBadBytesGiveNoImageAndAreTriedAgain)
{
    KfxPicture empty;
    EXPECT_EQ (empty.getImage(), nullptr);
    EXPECT_EQ (empty.getImage(), nullptr);

    // Begins with the BMP signature, so it has to be refused for what follows.
    auto bad = pictureOf (juce::MemoryBlock ("BMnot a picture", 15));
    EXPECT_EQ (bad.getImage(), nullptr);
    // A failure leaves no image in the record, so a later call starts over.
    EXPECT_EQ (bad.image, nullptr);

    const auto good = makeGreyBmp (1, 1, 0);
    bad = pictureOf (good);
    EXPECT_NE (bad.getImage(), nullptr);
}
