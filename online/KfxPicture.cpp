/*
 * Decodes a record's BMP on first use into an image made from its inverted green channel, and
 * keeps it for later calls.
 */
#include "online/KfxPicture.h"

#include "online/BmpImage.h"

std::shared_ptr<juce::Image> KfxPicture::getImage()
{
    if (image != nullptr)
        return image;
    if (bmpData == nullptr || size == 0)
        return {};

    const auto bmp = BmpImage::decode (bmpData.get(), static_cast<size_t> (size));
    if (! bmp)
        return {};

    // The false leaves the pixels uncleared, which is enough because the loops set each one.
    auto decoded = std::make_shared<juce::Image> (juce::Image::ARGB, bmp->getWidth(), bmp->getHeight(), false);
    for (int x = 0; x < bmp->getWidth(); ++x)
    {
        for (int y = 0; y < bmp->getHeight(); ++y)
        {
            // Green 0 gives 255, opaque white; 200 gives 55; 255 gives 0, fully transparent.
            const auto v = static_cast<juce::uint8> (255 - bmp->green (x, y));
            decoded->setPixelAt (x, y, juce::Colour (v, v, v, v));
        }
    }
    image = decoded;
    return image;
}
