// BMP pictures carried by effect files: the reader must refuse what it cannot read and never read
// outside the bytes; every pixel of what it accepts must be there.
#include "online/BmpImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    (void) BmpImage::declaresOversize (data, size);
    (void) BmpImage::readSize (data, size);
    if (const auto image = BmpImage::decode (data, size))
    {
        unsigned sum = 0;
        for (int y = 0; y < image->getHeight(); ++y)
            for (int x = 0; x < image->getWidth(); ++x)
                sum += image->red (x, y) + image->green (x, y) + image->blue (x, y);
        volatile unsigned keep = sum;
        (void) keep;
    }
    return 0;
}
