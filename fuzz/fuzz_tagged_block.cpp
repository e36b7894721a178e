// Searches arbitrary bytes for tags and extracts the brace block after one, as the effect-file reader
// and the patch-image code do.
#include "link/BitPacking.h"
#include "link/Constants.h"
#include "link/TaggedData.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> buffer (data, data + size);
    const auto* base = buffer.data();

    const auto text = extractTaggedBlock (base, buffer.size(), makeTag ("PRME"));
    if (! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8())))
        std::abort();
    if (text.isNotEmpty() && ! text.startsWithChar ('{'))
        std::abort();

    uint32_t after = 0;
    if (const auto* tag = findTag (base, buffer.size(), makeTag ("<<<\0"), &after))
        if (tag < base || after > size || static_cast<size_t> (tag - base) + 4 != after)
            std::abort();

    // The first byte chooses where the forward search starts (also past the end).
    const int64_t start = size > 0 ? static_cast<int64_t> (data[0]) - 16 : 0;
    uint32_t value = 0, offset = 0;
    if (const auto* found = findTaggedValue (base, buffer.size(), start, makeTag ("PPRM"), value, &offset))
    {
        if (offset > size || found != base + offset)
            std::abort();
        // the chunk's values, as the patch-image code reads them, stay inside the buffer
        const auto values = unpackBits (found, size - offset, patchParamBitWidths);
        std::vector<uint8_t> repacked (size - offset, 0);
        if (! values.empty()
            && ! packBits (repacked.data(), repacked.size(), values.data(), static_cast<uint32_t> (values.size()), patchParamBitWidths))
            std::abort();
    }
    return 0;
}
