/*
 * Decodes Windows bitmaps held in memory, with stb_image doing the pixel work and a small header
 * reader beside it. decode first lets readSize apply the signature and size limits, then compares
 * the declared row data with the bytes at hand, and only then has stb_image produce pixels.
 * declaresOversize uses the header reader alone, so a caller can refuse a picture without decoding
 * it. The calls share no state, and a decoded image owns its copy of the pixels.
 */
#include "online/BmpImage.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 2048
#include <stb_image.h>

#include <cstdlib>
#include <memory>

static_assert (STBI_MAX_DIMENSIONS == BmpImage::maxDimension);

namespace
{
    constexpr int rgbChannels = 3;

    bool looksLikeBmp (const uint8_t* data, size_t size)
    {
        // The upper limit of 8388608 bytes also keeps the later casts of size to int in range.
        return data != nullptr && size >= 2 && size <= BmpImage::maxFileBytes && data[0] == 'B' && data[1] == 'M';
    }

    struct StbFree
    {
        void operator() (stbi_uc* pixels) const { stbi_image_free (pixels); }
    };
}

namespace
{
    // What the file and information headers declare; nothing when they do not fit in the bytes.
    struct DeclaredLayout
    {
        uint64_t width = 0;
        uint64_t height = 0;
        uint32_t bitsPerPixel = 0;
        uint32_t compression = 0;
        uint64_t pixelOffset = 0;
    };

    std::optional<DeclaredLayout> declaredLayout (const uint8_t* data, size_t size)
    {
        constexpr size_t pixelOffsetOffset = 10;
        constexpr size_t infoHeaderSizeOffset = 14;
        constexpr size_t dimensionsOffset = 18;
        constexpr uint32_t coreHeaderBytes = 12; // 16-bit dimensions; later headers have 32-bit ones

        // The last field read is compression at bytes 30 to 33, so 18 + 16 = 34 bytes cover the
        // reads below.
        if (data == nullptr || size < dimensionsOffset + 16 || data[0] != 'B' || data[1] != 'M')
            return std::nullopt;

        const auto u16 = [data] (size_t at) { return static_cast<uint32_t> (data[at] | (data[at + 1] << 8)); };
        const auto u32 = [u16] (size_t at) { return u16 (at) | (u16 (at + 2) << 16); };
        // Bitmaps stored top-down have a negative height, so the sign is dropped. Widening to 64
        // bits first lets even -2147483648 become 2147483648 without overflow.
        const auto magnitude = [] (uint32_t value) { return static_cast<uint64_t> (std::llabs (static_cast<int32_t> (value))); };

        DeclaredLayout layout;
        layout.pixelOffset = u32 (pixelOffsetOffset);
        if (u32 (infoHeaderSizeOffset) == coreHeaderBytes)
        {
            layout.width = u16 (dimensionsOffset);
            layout.height = u16 (dimensionsOffset + 2);
            layout.bitsPerPixel = u16 (dimensionsOffset + 6);
        }
        else
        {
            layout.width = magnitude (u32 (dimensionsOffset));
            layout.height = magnitude (u32 (dimensionsOffset + 4));
            layout.bitsPerPixel = u16 (dimensionsOffset + 10);
            layout.compression = u32 (dimensionsOffset + 12);
        }
        return layout;
    }
}

bool BmpImage::declaresOversize (const uint8_t* data, size_t size)
{
    const auto layout = declaredLayout (data, size);
    constexpr auto limit = static_cast<uint64_t> (maxDimension);
    // A side of 2048 passes and 2049 does not; bytes too short for the headers count as not
    // oversize.
    return layout && (layout->width > limit || layout->height > limit);
}

std::optional<BmpImage::Size> BmpImage::readSize (const uint8_t* data, size_t size)
{
    if (! looksLikeBmp (data, size))
        return std::nullopt;

    int width = 0, height = 0, channels = 0;
    if (stbi_info_from_memory (data, static_cast<int> (size), &width, &height, &channels) == 0)
        return std::nullopt;
    if (width < 1 || height < 1 || width > maxDimension || height > maxDimension)
        return std::nullopt;
    return Size { width, height };
}

std::optional<BmpImage> BmpImage::decode (const uint8_t* data, size_t size)
{
    const auto dimensions = readSize (data, size);
    if (! dimensions)
        return std::nullopt;

    // Uncompressed rows must all be there (the decoder would fill missing ones with black).
    constexpr uint32_t uncompressed = 0, bitFields = 3;
    if (const auto layout = declaredLayout (data, size); layout && (layout->compression == uncompressed || layout->compression == bitFields))
    {
        // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 =
        // 16 bytes. With 3 rows and a pixel offset of 54 the file needs 102 bytes.
        const auto rowBytes = (layout->width * layout->bitsPerPixel + 31) / 32 * 4;
        if (layout->pixelOffset + rowBytes * layout->height > size)
            return std::nullopt;
    }

    int width = 0, height = 0, channels = 0;
    // stb_image converts to three channels whatever the file holds; channels receives the file's
    // own count, so the byte count below uses rgbChannels instead.
    const std::unique_ptr<stbi_uc, StbFree> pixels (
        stbi_load_from_memory (data, static_cast<int> (size), &width, &height, &channels, rgbChannels));
    if (pixels == nullptr || width != dimensions->width || height != dimensions->height)
        return std::nullopt;

    const auto bytes = static_cast<size_t> (width) * static_cast<size_t> (height) * rgbChannels;
    return BmpImage (width, height, std::vector<uint8_t> (pixels.get(), pixels.get() + bytes));
}

// The vector must hold width * height * 3 bytes, since red, green and blue index it without a
// range check.
BmpImage::BmpImage (int width_, int height_, std::vector<uint8_t> rgb)
    : width (width_), height (height_), pixels (std::move (rgb))
{
}
