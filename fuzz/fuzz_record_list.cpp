// Parses arbitrary bytes as the pedal's effect-list file.
#include "link/KfxListRecord.h"
#include "link/TextHelpers.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // An exact-size copy, so that any read past the end is caught.
    const std::vector<uint8_t> buffer (data, data + size);
    const auto records = parseRecordList (buffer.data(), buffer.size());
    if (records.size() * KfxListRecord::size > size)
        std::abort();
    for (const auto& record : records)
    {
        if (record.effectId() == 0 || record.fileName().size() > 13 || record.versionText().size() > 4)
            std::abort();
        versionToNumber (juce::String (record.versionText()));
    }
    return 0;
}
