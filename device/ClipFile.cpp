/*
 * Converts a ClipRecord to the bytes of a clip file and back. Encoding writes the fields one after
 * another through a stream, while decoding picks them out at fixed offsets, so a change to the
 * layout has to be made on both sides and in entriesOffset. Decoding checks the announced lengths
 * against the size before it touches the entries or ids.
 */
#include "device/ClipFile.h"

#include "device/PatchImage.h"

#include <algorithm>

namespace
{
    void appendU32 (juce::MemoryOutputStream& out, uint32_t value) { out.writeInt (static_cast<int> (value)); }

    // Built byte by byte, so it works at unaligned offsets such as 27 and on any host byte order.
    uint32_t readU32 (const uint8_t* p)
    {
        return uint32_t (p[0]) | uint32_t (p[1]) << 8 | uint32_t (p[2]) << 16 | uint32_t (p[3]) << 24;
    }
}

bool ClipFile::isWellFormed (const ClipRecord& clip)
{
    return clip.entries.size() == clip.effectIds.size()
           && std::all_of (clip.entries.begin(), clip.entries.end(),
                           [] (const juce::MemoryBlock& entry) { return entry.getSize() == PatchImageFormat::moduleEntrySize; });
}

std::optional<juce::MemoryBlock> ClipFile::encode (const ClipRecord& clip)
{
    if (! isWellFormed (clip) || clip.entries.size() > 255)
        return std::nullopt;

    const auto total = clip.entries.size() * PatchImageFormat::moduleEntrySize;

    juce::MemoryBlock bytes;
    {
        // The stream trims the block to the written length when it is destroyed, so this scope
        // must close before the block is returned.
        juce::MemoryOutputStream out (bytes, false);
        appendU32 (out, clip.groupMask);
        out.writeInt64 (static_cast<juce::int64> (clip.levelMask));
        char name[nameLength] {};
        // Adds no terminator: a 10-character name fills the field, a shorter one keeps the zeros
        // behind it.
        clip.name.copy (name, nameLength);
        out.write (name, nameLength);
        out.writeByte (static_cast<char> (clip.entries.size()));
        appendU32 (out, 0);
        appendU32 (out, static_cast<uint32_t> (total));
        for (const auto& entry : clip.entries)
            out.write (entry.getData(), entry.getSize());
        out.writeByte (static_cast<char> (clip.effectIds.size()));
        for (const auto id : clip.effectIds)
            appendU32 (out, id);
    }
    return bytes;
}

bool ClipFile::decode (const uint8_t* data, size_t size, ClipRecord& clip)
{
    if (data == nullptr || size < entriesOffset)
        return false;

    ClipRecord read;
    read.groupMask = readU32 (data);
    read.levelMask = uint64_t (readU32 (data + 4)) | uint64_t (readU32 (data + 8)) << 32;
    const auto* name = reinterpret_cast<const char*> (data + 12);
    read.name.assign (name, static_cast<size_t> (std::find (name, name + nameLength, '\0') - name));

    const uint32_t entryCount = data[22];
    const uint64_t totalLength = readU32 (data + 27);
    constexpr auto entrySize = PatchImageFormat::moduleEntrySize;
    // The id count byte must lie inside the file.
    if (totalLength != uint64_t (entryCount) * entrySize || entriesOffset + totalLength + 1 > size)
        return false;
    // With 2 entries, T is 48, the id count sits at 31 + 48 = 79 and the ids need at least 88
    // bytes.
    const auto idsOffset = static_cast<size_t> (entriesOffset + totalLength);
    const uint32_t idCount = data[idsOffset];
    if (idCount != entryCount || idsOffset + 1 + uint64_t (idCount) * 4 > size)
        return false;

    for (uint32_t e = 0; e < entryCount; ++e)
        read.entries.emplace_back (data + entriesOffset + e * entrySize, entrySize);
    for (uint32_t k = 0; k < idCount; ++k)
        read.effectIds.push_back (readU32 (data + idsOffset + 1 + 4 * k));

    // Assigned only after every check, so a refusal leaves the caller's clip as it was.
    clip = std::move (read);
    return true;
}
