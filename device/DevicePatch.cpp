/*
 * Rewrites a patch's name and comment in a private copy of its image and swaps the shared pointer
 * only at the end, so every early return leaves the patch unchanged.
 */
#include "device/DevicePatch.h"

#include "device/PatchImage.h"
#include "link/ByteHelpers.h"
#include "link/TextHelpers.h"

bool DevicePatch::writeTextsToImage (PatchTextLanguage language)
{
    if (image == nullptr)
        return false;

    juce::MemoryBlock rewritten (*image);
    auto* bytes = static_cast<uint8_t*> (rewritten.getData());
    const auto layout = PatchImageLayout::read (bytes, rewritten.getSize());
    if (! layout.has_value())
        return false;

    // Done before the chunk is replaced, because `bytes` points into `rewritten` and a resize of
    // that block would leave it dangling.
    copyToFixedField (name, bytes + PatchImageFormat::nameOffset, int (nameLength));

    const uint32_t tag = PatchImageFormat::textTag (language);
    if (layout->chunk (tag).has_value())
    {
        const auto text = language == PatchTextLanguage::Japanese ? convertShiftJis (comment, false) : comment;
        if (! replaceTextChunk (rewritten, tag, text))
            return false;
    }

    image = std::make_shared<const juce::MemoryBlock> (std::move (rewritten));
    return true;
}
