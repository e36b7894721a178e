#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A Windows bitmap (file header, information header, optional colour table, rows) decoded from
// memory into RGB pixels, rows counted from the top. Files larger than the limits are refused.
class BmpImage
{
public:
    static constexpr size_t maxFileBytes = size_t { 8 } << 20;
    static constexpr int maxDimension = 2048;

    struct Size
    {
        int width = 0;
        int height = 0;
    };

    // The picture's size from its headers, without decoding it; nothing when the bytes are not a
    // BMP file or exceed the limits.
    static std::optional<Size> readSize (const uint8_t* data, size_t size);

    // Whether the bytes are a BMP file whose headers declare a width or height above the limit.
    static bool declaresOversize (const uint8_t* data, size_t size);

    // The decoded picture; nothing when the bytes are not a readable BMP file or exceed the limits.
    static std::optional<BmpImage> decode (const uint8_t* data, size_t size);

    int getWidth() const { return width; }
    int getHeight() const { return height; }

    // The pixel's colour values; x and y must lie inside the picture.
    uint8_t red (int x, int y) const { return pixels[offset (x, y)]; }
    uint8_t green (int x, int y) const { return pixels[offset (x, y) + 1]; }
    uint8_t blue (int x, int y) const { return pixels[offset (x, y) + 2]; }

private:
    BmpImage (int width, int height, std::vector<uint8_t> rgb);

    size_t offset (int x, int y) const { return (static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x)) * 3; }

    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // RGB, row by row from the top
};
