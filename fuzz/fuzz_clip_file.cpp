// ".kpcd" clip files dropped on the clipboard or left in its folder: decoding must stay inside the
// bytes, leave the record alone on refusal, and give one 24-byte module entry per effect id.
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

    // One 24-byte module entry per id, all inside the bytes.
    if (clip.entries.size() != clip.effectIds.size() || ClipFile::entriesOffset + 1 + 28 * clip.entries.size() > size)
        std::abort();
    for (const auto& entry : clip.entries)
        if (entry.getSize() != 24)
            std::abort();

    // What was read writes back to a file that reads the same.
    const auto bytes = ClipFile::encode (clip);
    ClipRecord again;
    if (! bytes.has_value() || ! ClipFile::decode (static_cast<const uint8_t*> (bytes->getData()), bytes->getSize(), again)
        || again.effectIds != clip.effectIds || again.entries.size() != clip.entries.size())
        std::abort();
    return 0;
}
