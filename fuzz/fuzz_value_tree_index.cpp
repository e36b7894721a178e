// Index files from disk (the Patch Pool's "PatchPool.db"): the bounded reader must refuse what is
// not one well-formed tree without running away, and what it accepts must write back to the same
// bytes and read back as an equal tree.
#include "library/BoundedValueTreeReader.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto tree = readBoundedValueTree (data, size, {}, ValueTreeReadLimits { .maxBytes = 1 << 20, .maxDepth = 32 });
    if (! tree)
        return 0;

    juce::MemoryOutputStream again;
    tree->writeToStream (again);
    if (again.getDataSize() != size || std::memcmp (again.getData(), data, size) != 0)
        std::abort();
    const auto reread = readBoundedValueTree (again.getData(), again.getDataSize(), {});
    if (! reread || ! reread->isEquivalentTo (*tree))
        std::abort();
    return 0;
}
