// Unpacks arbitrary bytes as packed data from the pedal, into a destination of exactly the size the
// codec promises, and checks that the data survives packing and unpacking again.
#include "link/SevenBitPacking.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::vector<uint8_t> unpacked (unpackedLength (size));
    const auto length = unpack7Bit (unpacked.data(), data, size);
    if (length != unpacked.size())
        std::abort();

    std::vector<uint8_t> repacked (packedLength (length));
    if (pack7Bit (repacked.data(), unpacked.data(), length) != repacked.size())
        std::abort();

    // Whatever the input, its unpacked data survives another round trip exactly.
    std::vector<uint8_t> again (unpackedLength (repacked.size()));
    if (unpack7Bit (again.data(), repacked.data(), repacked.size()) != length || again != unpacked)
        std::abort();
    return 0;
}
