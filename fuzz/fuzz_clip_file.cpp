// ".kpcd" clip files dropped on the clipboard or left in its folder: decoding must stay inside the
// bytes, leave the record alone on refusal, and give entries that together fill what T announced.
#include "device/ClipFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ClipRecord clip;
    clip.name = "Before";
    if (! ClipFile::decode (data, size, clip))
    {
        if (clip.name != "Before" || ! clip.entries.empty() || ! clip.effectIds.empty())
            std::abort();
        return 0;
    }

    size_t total = 0;
    for (const auto& entry : clip.entries)
        total += entry.getSize();
    if (total + ClipFile::entriesOffset + 1 + 4 * clip.effectIds.size() > size)
        std::abort();

    // What was read writes back to a file that reads the same.
    const auto bytes = ClipFile::encode (clip);
    ClipRecord again;
    if (! bytes.has_value() || ! ClipFile::decode (static_cast<const uint8_t*> (bytes->getData()), bytes->getSize(), again)
        || again.effectIds != clip.effectIds || again.entries.size() != clip.entries.size())
        std::abort();
    return 0;
}
