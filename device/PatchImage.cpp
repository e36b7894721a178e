/*
 * Turns the bytes of a patch image into the fields of a DevicePatch, and swaps a text chunk inside
 * such an image. PatchImageLayout::read walks the bytes first and notes where the known chunks
 * lie; parsing and replacing then rely on those checked offsets. Parsing gathers whatever can fail
 * in locals before it writes to the patch. unpackEffectModules takes its entry count from the
 * patch, so `moduleCount` has to be set before it is called.
 */
#include "device/PatchImage.h"

#include "device/PatchBitLayout.h"
#include "link/ByteHelpers.h"
#include "link/Constants.h"
#include "link/TextHelpers.h"

#include <cstring>

namespace
{
    namespace Format = PatchImageFormat;

    const PatchBitLayout& moduleEntryLayout()
    {
        static const PatchBitLayout layout (bitWidthTable21);
        return layout;
    }

    const PatchBitLayout& valuesLayout()
    {
        static const PatchBitLayout layout (patchParamBitWidths);
        return layout;
    }

    // The text need not end in a zero: without one the whole `length` is taken, so a name that
    // fills its field is read in full and never past it.
    std::string textUpToZero (const uint8_t* data, size_t length)
    {
        const auto* end = static_cast<const uint8_t*> (std::memchr (data, 0, length));
        return std::string (reinterpret_cast<const char*> (data), end != nullptr ? size_t (end - data) : length);
    }

    // One switch serves both const and mutable layouts: the return type follows the constness of
    // `layout`, so read can store through the pointer while chunk can only look.
    template <typename Layout>
    auto chunkSlot (Layout& layout, uint32_t tag) -> decltype (&layout.englishText)
    {
        switch (tag)
        {
            case Format::englishTextTag:  return &layout.englishText;
            case Format::japaneseTextTag: return &layout.japaneseText;
            case Format::modulesTag:      return &layout.modules;
            case Format::valuesTag:       return &layout.values;
            default:                      return nullptr;
        }
    }

    /** The comment as UTF-8: bytes that are not text (a damaged or foreign file) never reach the pages. */
    std::string readComment (const uint8_t* data, const PatchChunkRef& chunk, PatchTextLanguage language)
    {
        auto text = textUpToZero (data + chunk.dataOffset(), chunk.length);
        // Shift-JIS has to be converted before the clean-up, which expects UTF-8 and would damage
        // the raw two-byte characters.
        return sanitizeUtf8 (language == PatchTextLanguage::Japanese ? convertShiftJis (text, true) : text);
    }
}

std::optional<PatchImageLayout> PatchImageLayout::read (const uint8_t* data, size_t size)
{
    // The size test stands before the tag is read, and also covers the fixed header fields read
    // below.
    if (data == nullptr || size < Format::effectIdsOffset || readU32 (data) != Format::headerTag)
        return std::nullopt;

    PatchImageLayout layout;
    layout.totalLength = readU32 (data + Format::totalLengthOffset);
    layout.moduleCount = readU32 (data + Format::moduleCountOffset);

    const uint64_t total = layout.totalLength;
    // Bytes after the total length are allowed and ignored. A total shorter than the header is
    // caught by the offset test below.
    if (total > size || layout.moduleCount > Format::maxModuleEntries)
        return std::nullopt;

    // The effect ids come before the first chunk, four bytes each: with 3 modules the chunks start
    // at 36 + 12 = 48.
    uint64_t offset = Format::effectIdsOffset + uint64_t (layout.moduleCount) * 4;
    if (offset > total)
        return std::nullopt;

    // Chunks follow the header end to end; fewer than a chunk header's bytes at the end are padding.
    while (total - offset >= Format::chunkHeaderSize)
    {
        const PatchChunkRef chunk { size_t (offset), readU32 (data + offset + 4) };
        const uint64_t dataOffset = offset + Format::chunkHeaderSize;
        // The loop condition keeps `dataOffset` within `total`, so the subtraction cannot wrap.
        // With a total of 100 and a chunk at 60, the data starts at 68 and may be 32 bytes long at
        // most.
        if (chunk.length > total - dataOffset)
            return std::nullopt;

        // Unknown tags are stepped over, but their length has been checked like that of the
        // others.
        auto* slot = chunkSlot (layout, readU32 (data + offset));
        if (slot != nullptr && ! slot->has_value())
            *slot = chunk;

        // Each round moves on by at least the 8 header bytes, so even a chunk of length 0 cannot
        // stall the walk.
        offset = dataOffset + chunk.length;
    }
    return layout;
}

const std::optional<PatchChunkRef>& PatchImageLayout::chunk (uint32_t tag) const
{
    // Static, because a reference to it is returned for unknown tags and must outlive the call.
    static const std::optional<PatchChunkRef> none;
    const auto* slot = chunkSlot (*this, tag);
    return slot != nullptr ? *slot : none;
}

bool parsePatchImage (const juce::MemoryBlock& image, DevicePatch& patch, PatchTextLanguage language)
{
    return parsePatchImage (static_cast<const uint8_t*> (image.getData()), image.getSize(), patch, language);
}

bool parsePatchImage (const uint8_t* data, size_t size, DevicePatch& patch, PatchTextLanguage language)
{
    // Everything is read and checked before the first field of the patch changes.
    const auto layout = PatchImageLayout::read (data, size);
    if (! layout.has_value())
        return false;

    const auto& textChunk = layout->chunk (Format::textTag (language));
    if (! textChunk.has_value())
        return false;

    const auto& modulesChunk = layout->modules;
    if (modulesChunk.has_value()
        && uint64_t (modulesChunk->length) < uint64_t (layout->moduleCount) * Format::moduleEntrySize)
        return false;

    // Read into a local array, so that a chunk that is too short is refused while the patch still
    // has its old values.
    std::array<uint32_t, DevicePatch::valueCount> values {};
    if (layout->values.has_value()
        && (valuesLayout().fieldCount() != values.size()
            || ! valuesLayout().read (data + layout->values->dataOffset(), layout->values->length, values.data())))
        return false;

    auto comment = readComment (data, *textChunk, language);
    // Copies the declared total, not `size`, so bytes trailing the image are left out.
    auto image = std::make_shared<const juce::MemoryBlock> (data, layout->totalLength);

    // Has to be set before unpackEffectModules, which takes its entry count from here.
    patch.moduleCount = layout->moduleCount;
    patch.name = textUpToZero (data + Format::nameOffset, DevicePatch::nameLength);
    patch.compatibility.groupMask = readU32 (data + Format::groupMaskOffset);
    patch.compatibility.minLevel = data[Format::moduleCountOffset];
    patch.compatibility.levelMask = readU64 (data + Format::levelMaskOffset);

    patch.effectIds.resize (layout->moduleCount);
    for (size_t i = 0; i < patch.effectIds.size(); ++i)
        patch.effectIds[i] = readU32 (data + Format::effectIdsOffset + 4 * i);

    patch.comment = std::move (comment);
    // An image without this chunk is accepted, and the modules of an earlier parse then stay. The
    // same holds for the values below.
    if (modulesChunk.has_value())
        unpackEffectModules (data + modulesChunk->dataOffset(), modulesChunk->length, patch);
    if (layout->values.has_value())
        patch.values = values;
    // Comes last: if `data` points into the image the patch still holds, this assignment may free
    // those bytes.
    patch.image = std::move (image);
    return true;
}

bool unpackEffectModules (const uint8_t* entries, size_t size, DevicePatch& patch)
{
    if (uint64_t (size) < uint64_t (patch.moduleCount) * Format::moduleEntrySize)
        return false;

    const auto& entryLayout = moduleEntryLayout();
    std::array<uint32_t, 2 + PatchModule::paramCount> fields {};
    // The entry layout must yield the two leading fields and the parameters exactly, or `read`
    // would not match the `fields` array. Its size limit keeps each read inside its own entry.
    if (entryLayout.fieldCount() != fields.size() || entryLayout.byteSize() > Format::moduleEntrySize)
        return false;

    // Counts modules rather than entries, so it falls behind `e` at each id-1 entry. Entries with
    // the ids 5, 1, 7 give two modules: 5 with one extra slot, then 7.
    size_t written = 0;
    for (uint32_t e = 0; e < patch.moduleCount; ++e)
    {
        entryLayout.read (entries + Format::moduleEntrySize * e, Format::moduleEntrySize, fields.data());
        const uint32_t effectId = fields[1];

        if (effectId == 1)
        {
            if (written > 0) // an id-1 entry before any module has no effect to extend
                patch.modules[written - 1].extraSlots = 1;
            continue;
        }

        if (patch.modules.size() <= written)
            patch.modules.emplace_back();

        // The record is reused, not replaced, which keeps its on states. `extraSlots` must be
        // cleared, since an earlier parse may have set it, and only a following id-1 entry sets it
        // again.
        auto& module = patch.modules[written];
        module.effectId = effectId;
        module.extraSlots = 0;
        module.params.assign (fields.begin() + 2, fields.end());
        ++written;
    }

    // A module record past the last effect would describe an effect the patch no longer has.
    patch.modules.resize (written);
    return true;
}

bool replaceTextChunk (juce::MemoryBlock& image, uint32_t tag, const std::string& text)
{
    auto* data = static_cast<uint8_t*> (image.getData());
    const auto layout = PatchImageLayout::read (data, image.getSize());
    if (! layout.has_value() || ! layout->chunk (tag).has_value())
        return false;

    const auto chunk = *layout->chunk (tag);
    // Rounds up to a multiple of 4: 5 bytes of text take 8, 8 stay 8, and an empty text leaves a
    // chunk of length 0.
    const uint64_t newLength = (uint64_t (text.size()) + 3) / 4 * 4;
    const uint64_t newTotal = uint64_t (layout->totalLength) - chunk.length + newLength;
    // The total is stored in a 32-bit field, so a larger one could not be written.
    if (newTotal > 0xFFFFFFFFull)
        return false;

    // Rebuild in one pass: header and earlier chunks, the new chunk, then everything after it.
    const size_t tailOffset = chunk.dataOffset() + chunk.length;
    // Measured to the end of the block, so bytes beyond the total length are carried over too.
    // With a block of 104 bytes, a total of 100 and a chunk growing from 8 to 12, the new total is
    // 104 and the new block 108.
    const size_t tailSize = image.getSize() - tailOffset;
    juce::MemoryBlock rebuilt (size_t (newTotal) + (image.getSize() - layout->totalLength), false);
    auto* out = static_cast<uint8_t*> (rebuilt.getData());

    std::memcpy (out, data, chunk.dataOffset());
    // Both length fields are written after the copy of the header, which brings the old values
    // along.
    writeU32LE (uint32_t (newLength), out + chunk.tagOffset + 4);
    std::memcpy (out + chunk.dataOffset(), text.data(), text.size());
    std::memset (out + chunk.dataOffset() + text.size(), 0, size_t (newLength) - text.size());
    std::memcpy (out + chunk.dataOffset() + newLength, data + tailOffset, tailSize);
    writeU32LE (uint32_t (newTotal), out + Format::totalLengthOffset);

    // Only now does `image` change; `data` pointed into its old bytes until here.
    image = std::move (rebuilt);
    return true;
}
