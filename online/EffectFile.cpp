/*
 * Turns the bytes of an effect-module file into a Content and copies that into an effect's record.
 * read validates the header and picture sizes first, then takes the fixed fields, the picture and
 * lastly the optional tagged chunks, with parameter help passing through parseParamHelp. A failed
 * check returns a reason and no content, so apply has nothing half-read to work with. Content owns
 * its data, so the input bytes may be released after read returns.
 */
#include "online/EffectFile.h"

#include "link/ByteHelpers.h"
#include "link/TaggedData.h"
#include "link/TextHelpers.h"
#include "online/BmpImage.h"
#include "online/SafeJson.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace EffectFile
{
    namespace
    {
        constexpr uint32_t englishTextTag = makeTag ("TXE1");
        constexpr uint32_t japaneseTextTag = makeTag ("TXJ1");
        constexpr uint32_t infoTag = makeTag ("INFO");
        constexpr uint32_t englishHelpTag = makeTag ("PRME");
        constexpr uint32_t japaneseHelpTag = makeTag ("PRMJ");

        // Offsets count from the start of the file. The name fills bytes 100 to 110, the category
        // 111 to 121 and the colour 122 to 124; the picture size at 132 to 135 ends the 136-byte
        // header.
        constexpr size_t groupMaskOffset = 12;
        constexpr size_t levelMaskOffset = 16;
        constexpr size_t levelsOffset = 24;
        constexpr size_t minLevelOffset = 88;
        constexpr size_t effectIdOffset = 96;
        constexpr size_t nameOffset = 100;
        constexpr size_t categoryOffset = 111;
        constexpr int nameFieldBytes = 11;
        constexpr size_t colourOffset = 122;
        // Counts from the start of the INFO chunk's data, not of the file; the 4 bytes from 16 end
        // at infoDataBytes, 20.
        constexpr size_t infoLoadOffset = 16;

        ReadResult invalid (std::string problem) { return { std::nullopt, std::move (problem) }; }

        // Accepts the tag anywhere in the file. The array has no terminating zero, so exactly four
        // bytes are compared.
        bool containsTag (const uint8_t* data, size_t size)
        {
            const uint8_t tag[] = { 'K', 'F', 'X', 'F' };
            return std::search (data, data + size, std::begin (tag), std::end (tag)) != data + size;
        }

        // The length limit matters because a name that fills all 11 bytes has no zero byte to end
        // it.
        std::string fixedText (const uint8_t* field)
        {
            return sanitizeUtf8 (stringFromBuffer (reinterpret_cast<const char*> (field), nameFieldBytes));
        }

        // The chunk with the tag at or after start: its data and how many of its bytes lie inside
        // the file (its size field, cut at the end of the file).
        struct Chunk
        {
            // Points into the caller's buffer, so a chunk must not outlive the file's bytes.
            const uint8_t* data = nullptr;
            uint64_t declaredSize = 0;
            uint64_t availableSize = 0;
        };

        std::optional<Chunk> findChunk (const uint8_t* data, size_t size, uint64_t start, uint32_t tag)
        {
            uint32_t declared = 0;
            const auto* chunkData = findTaggedValue (data, size, static_cast<int64_t> (start), tag, declared);
            if (chunkData == nullptr)
                return std::nullopt;
            const auto remaining = static_cast<uint64_t> (data + size - chunkData);
            // A chunk that declares 500 bytes with 120 left in the file gets an availableSize of
            // 120; readers go by that value and never by the declared one.
            return Chunk { chunkData, declared, std::min<uint64_t> (declared, remaining) };
        }

        // The text of a text chunk, up to its first zero byte, converted from Shift-JIS.
        std::string chunkText (const Chunk& chunk)
        {
            // The size is 64-bit but the buffer helper takes an int, so it is capped before the
            // cast.
            const auto length = static_cast<int> (std::min<uint64_t> (chunk.availableSize, INT_MAX));
            const auto raw = stringFromBuffer (reinterpret_cast<const char*> (chunk.data), length);
            return sanitizeUtf8 (convertShiftJis (raw, true));
        }

        std::string textOf (const juce::var& value)
        {
            return sanitizeUtf8 (value.toString().toStdString());
        }
    }

    std::vector<KfxParamInfo> parseParamHelp (const juce::String& json)
    {
        std::vector<KfxParamInfo> help;
        const auto parsed = SafeJson::parse (json, maxJsonNesting);
        // A root that is no object, or a "Parameters" that is no array, ends as a null pointer
        // here. The array is shared with parsed by reference count, so parsed must live until the
        // loop is done.
        const auto* parameters = parsed.getProperty ("Parameters", {}).getArray();
        if (parameters == nullptr)
            return help;

        for (const auto& element : *parameters)
        {
            // An element that is no object still adds a default entry, so the entries after it
            // keep their index.
            KfxParamInfo info;
            if (element.isObject())
            {
                info.name = textOf (element.getProperty ("name", {}));
                info.explanation = textOf (element.getProperty ("explanation", {}));
                info.blackback = static_cast<bool> (element.getProperty ("blackback", false));
                info.pedal = static_cast<bool> (element.getProperty ("pedal", false));
            }
            help.push_back (std::move (info));
        }
        return help;
    }

    ReadResult read (const uint8_t* data, size_t size, bool english)
    {
        if (data == nullptr || ! containsTag (data, size))
            return invalid ("no KFXF tag");
        // This one check covers the fixed-offset header reads below, which do not test the size
        // again.
        if (size < headerBytes)
            return invalid ("shorter than its header");

        // Held in 64 bits so that adding the header cannot wrap: a size of 4294967295 gives
        // 4294967431, not a small number.
        const uint64_t pictureSize = readU32 (data + pictureSizeOffset);
        if (pictureSize > BmpImage::maxFileBytes)
            return invalid ("picture larger than the limit");
        // A picture of 1000 bytes needs a file of at least 1136.
        if (headerBytes + pictureSize > size)
            return invalid ("picture runs past the end of the file");
        const auto* picture = data + headerBytes;
        // Refuses only a declared oversize. An empty picture or one that is no bitmap passes, and
        // its bytes are kept undecoded.
        if (BmpImage::declaresOversize (picture, static_cast<size_t> (pictureSize)))
            return invalid ("picture dimensions above the limit");

        Content content;
        content.compatibility.groupMask = readU32 (data + groupMaskOffset);
        content.compatibility.levelMask = readU64 (data + levelMaskOffset);
        std::memcpy (content.compatibility.levels.data(), data + levelsOffset, content.compatibility.levels.size());
        content.compatibility.minLevel = data[minLevelOffset];
        content.effectId = readU32 (data + effectIdOffset);
        content.name = fixedText (data + nameOffset);
        content.categoryName = fixedText (data + categoryOffset);
        content.red = data[colourOffset];
        content.green = data[colourOffset + 1];
        content.blue = data[colourOffset + 2];

        content.pictureSize = pictureSize;
        if (pictureSize > 0)
        {
            content.picture = std::make_shared<uint8_t[]> (static_cast<size_t> (pictureSize));
            std::memcpy (content.picture.get(), picture, static_cast<size_t> (pictureSize));
        }

        // The help search is given the whole file, whereas the chunks below are looked for after
        // the picture. Text that does not parse leaves the list empty without making the file
        // invalid.
        content.paramHelp = parseParamHelp (extractTaggedBlock (data, size, english ? englishHelpTag : japaneseHelpTag));

        // Starting behind the picture keeps pixel bytes that happen to spell a tag from being
        // taken for a chunk. With a 1000-byte picture the search starts at 1136.
        const uint64_t chunksStart = headerBytes + pictureSize;
        if (const auto text = findChunk (data, size, chunksStart, english ? englishTextTag : japaneseTextTag))
            content.description = chunkText (*text);

        // An INFO chunk with fewer than 20 bytes available is ignored as a whole, so infoValue and
        // dspLoad are either both set or both empty.
        if (const auto info = findChunk (data, size, chunksStart, infoTag); info && info->availableSize >= infoDataBytes)
        {
            content.infoValue = readU32 (info->data);
            const auto loadBits = readU32 (info->data + infoLoadOffset);
            float load = 0.0f;
            // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0.
            std::memcpy (&load, &loadBits, sizeof load);
            content.dspLoad = load;
        }

        return { std::move (content), {} };
    }

    void apply (const Content& content, KfxEffectFields& effect)
    {
        // Appending means that applying the same three entries twice gives six; loadEffect clears
        // the list before it calls this.
        effect.paramHelp.insert (effect.paramHelp.end(), content.paramHelp.begin(), content.paramHelp.end());
        effect.compatibility = content.compatibility;
        effect.effectId = content.effectId;
        if (effect.displayName.empty())
            effect.displayName = content.name;
        effect.categoryName = content.categoryName;
        effect.red = content.red;
        effect.green = content.green;
        effect.blue = content.blue;
        // The record and the content share one buffer through the shared pointer, so the bytes are
        // not copied again.
        effect.picture.bmpData = content.picture; // an image decoded earlier stays
        effect.picture.size = content.pictureSize;
        // The three optional values overwrite only when their chunk was found; otherwise the
        // record keeps what it had.
        if (content.description)
            effect.description = *content.description;
        if (content.infoValue)
            effect.infoValue = *content.infoValue;
        if (content.dspLoad)
            effect.dspLoad = *content.dspLoad;
    }
}
