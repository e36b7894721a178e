#pragma once

// Builds patch images byte by byte for the simulated pedal's content, tests, benchmarks and fuzz
// seeds. It writes the format on its own (bit fields, chunk layout), so it checks the library's
// reader rather than mirroring it. Header-only and free of JUCE.

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace sim
{
    using Bytes = std::vector<uint8_t>;

    inline void putU32 (Bytes& bytes, size_t offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + size_t (i)] = uint8_t (value >> (8 * i));
    }

    inline void appendU32 (Bytes& bytes, uint32_t value)
    {
        bytes.resize (bytes.size() + 4);
        putU32 (bytes, bytes.size() - 4, value);
    }

    inline uint32_t getU32 (const Bytes& bytes, size_t offset)
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t (bytes[offset + size_t (i)]) << (8 * i);
        return value;
    }

    /** ORs `value` into `bytes` as `width` bits at `bit`, least significant bit first. */
    inline void putBits (Bytes& bytes, size_t bit, unsigned width, uint32_t value)
    {
        for (unsigned i = 0; i < width; ++i, ++bit)
            if (((value >> i) & 1u) != 0)
                bytes[bit / 8] = uint8_t (bytes[bit / 8] | (1u << (bit % 8)));
    }

    /** One "EDTB" entry: field 0 (1 bit) is the module's switch as the pedal stores it (the host
        does not read it), the effect id takes 29 bits, then the 19 parameters with widths 12 x5,
        8 x3, 12, 8 x3, 12, 8 x3, 1 x3. */
    inline Bytes moduleEntry (uint32_t effectId, const std::array<uint32_t, 19>& params = {}, bool on = false)
    {
        static constexpr unsigned widths[19] = { 12, 12, 12, 12, 12, 8, 8, 8, 12, 8, 8, 8, 12, 8, 8, 8, 1, 1, 1 };
        Bytes entry (24, 0);
        putBits (entry, 0, 1, on ? 1u : 0u);
        putBits (entry, 1, 29, effectId);
        size_t bit = 30;
        for (size_t i = 0; i < 19; ++i)
        {
            putBits (entry, bit, widths[i], params[i]);
            bit += widths[i];
        }
        return entry;
    }

    /** The twelve "PPRM" values (widths 9 x7, 7, 4 x4) in `size` bytes. */
    inline Bytes valuesData (const std::array<uint32_t, 12>& values, size_t size = 16)
    {
        static constexpr unsigned widths[12] = { 9, 9, 9, 9, 9, 9, 9, 7, 4, 4, 4, 4 };
        Bytes data (size < 11 ? 11 : size, 0);
        size_t bit = 0;
        for (size_t i = 0; i < 12; ++i)
        {
            putBits (data, bit, widths[i], values[i]);
            bit += widths[i];
        }
        data.resize (size);
        return data;
    }

    /** A comment as a text chunk holds it: padded with zero bytes to a multiple of 4. */
    inline Bytes textData (const std::string& text)
    {
        Bytes data (text.begin(), text.end());
        data.resize ((data.size() + 3) / 4 * 4, 0);
        return data;
    }

    class PatchImageBuilder
    {
    public:
        struct Module
        {
            uint32_t effectId = 0;
            std::array<uint32_t, 19> params {};
            bool on = false;
        };

        struct Chunk
        {
            std::string tag;
            Bytes data;
            bool hasLengthOverride = false;
            uint32_t lengthOverride = 0;
        };

        /** An image with the four chunks "TXE1", "TXJ1", "EDTB", "PPRM", in this order. */
        PatchImageBuilder()
        {
            chunks = { { "TXE1", {} }, { "TXJ1", {} }, { "EDTB", {} }, { "PPRM", valuesData ({}) } };
        }

        PatchImageBuilder& name (std::string text) { patchName = std::move (text); return *this; }
        PatchImageBuilder& groupMask (uint32_t mask) { groups = mask; return *this; }
        PatchImageBuilder& levelMask (uint64_t mask) { levels = mask; return *this; }

        /** Adds a module entry (its id in the header, its fields in "EDTB"). */
        PatchImageBuilder& module (uint32_t effectId, const std::array<uint32_t, 19>& params = {}, bool on = false)
        {
            modules.push_back ({ effectId, params, on });
            return *this;
        }

        /** The header's module count, when it should differ from the entries added. */
        PatchImageBuilder& moduleCount (uint32_t count) { moduleCountOverride = count; hasModuleCountOverride = true; return *this; }

        PatchImageBuilder& englishComment (const std::string& text) { return chunkData ("TXE1", textData (text)); }
        /** The Japanese comment's bytes as stored (Shift-JIS). */
        PatchImageBuilder& japaneseComment (const std::string& shiftJis) { return chunkData ("TXJ1", textData (shiftJis)); }
        PatchImageBuilder& values (const std::array<uint32_t, 12>& fields, size_t size = 16) { return chunkData ("PPRM", valuesData (fields, size)); }

        /** Replaces the data of the chunk `tag`, or appends such a chunk. */
        PatchImageBuilder& chunkData (const std::string& tag, Bytes data)
        {
            if (auto* chunk = find (tag))
                chunk->data = std::move (data);
            else
                chunks.push_back ({ tag, std::move (data) });
            return *this;
        }

        PatchImageBuilder& withoutChunk (const std::string& tag)
        {
            for (auto it = chunks.begin(); it != chunks.end(); ++it)
                if (it->tag == tag)
                {
                    chunks.erase (it);
                    break;
                }
            return *this;
        }

        /** Writes `length` into the chunk's length field instead of its data's size. */
        PatchImageBuilder& chunkLength (const std::string& tag, uint32_t length)
        {
            if (auto* chunk = find (tag))
            {
                chunk->hasLengthOverride = true;
                chunk->lengthOverride = length;
            }
            return *this;
        }

        /** The chunks in this order (tags not named keep their place after them). */
        PatchImageBuilder& chunkOrder (std::initializer_list<const char*> tags)
        {
            std::vector<Chunk> ordered;
            for (const char* tag : tags)
                if (auto* chunk = find (tag))
                    ordered.push_back (*chunk);
            for (const auto& chunk : chunks)
            {
                bool named = false;
                for (const char* tag : tags)
                    named = named || chunk.tag == tag;
                if (! named)
                    ordered.push_back (chunk);
            }
            chunks = std::move (ordered);
            return *this;
        }

        /** Bytes after the last chunk, counted in the total length. */
        PatchImageBuilder& trailing (Bytes bytes) { trailer = std::move (bytes); return *this; }

        /** The header's total-length field, when it should differ from the image's size. */
        PatchImageBuilder& totalLength (uint32_t length) { totalLengthOverride = length; hasTotalLengthOverride = true; return *this; }

        Bytes build() const
        {
            Bytes image (36, 0);
            std::memcpy (image.data(), "PTCF", 4);
            putU32 (image, 8, groups);
            putU32 (image, 12, hasModuleCountOverride ? moduleCountOverride : uint32_t (modules.size()));
            putU32 (image, 16, uint32_t (levels));
            putU32 (image, 20, uint32_t (levels >> 32));
            image[24] = 0x5A; // two bytes the format does not interpret
            image[25] = 0xA5;
            std::memcpy (image.data() + 26, patchName.data(), patchName.size() < 10 ? patchName.size() : 10);
            for (const auto& m : modules)
                appendU32 (image, m.effectId);

            for (const auto& chunk : chunks)
            {
                const Bytes data = chunk.tag == "EDTB" && chunk.data.empty() ? moduleEntries() : chunk.data;
                image.insert (image.end(), chunk.tag.begin(), chunk.tag.begin() + 4);
                appendU32 (image, chunk.hasLengthOverride ? chunk.lengthOverride : uint32_t (data.size()));
                image.insert (image.end(), data.begin(), data.end());
            }
            image.insert (image.end(), trailer.begin(), trailer.end());
            putU32 (image, 4, hasTotalLengthOverride ? totalLengthOverride : uint32_t (image.size()));
            return image;
        }

        /** The offset of the chunk's tag in the built image; npos when it has none. */
        size_t chunkOffset (const std::string& tag) const
        {
            size_t offset = 36 + 4 * modules.size();
            for (const auto& chunk : chunks)
            {
                if (chunk.tag == tag)
                    return offset;
                offset += 8 + (chunk.tag == "EDTB" && chunk.data.empty() ? 24 * modules.size() : chunk.data.size());
            }
            return std::string::npos;
        }

    private:
        Chunk* find (const std::string& tag)
        {
            for (auto& chunk : chunks)
                if (chunk.tag == tag)
                    return &chunk;
            return nullptr;
        }

        Bytes moduleEntries() const
        {
            Bytes data;
            for (const auto& m : modules)
            {
                const auto entry = moduleEntry (m.effectId, m.params, m.on);
                data.insert (data.end(), entry.begin(), entry.end());
            }
            return data;
        }

        std::string patchName = "Patch";
        uint32_t groups = 0x1;
        uint64_t levels = 0x1;
        std::vector<Module> modules;
        std::vector<Chunk> chunks;
        Bytes trailer;
        uint32_t moduleCountOverride = 0;
        bool hasModuleCountOverride = false;
        uint32_t totalLengthOverride = 0;
        bool hasTotalLengthOverride = false;
    };

    /** A typical image: nine modules (one two-slot effect, two empty), a comment in each language,
        masks, level and display window set. */
    inline PatchImageBuilder typicalPatchImage()
    {
        PatchImageBuilder builder;
        builder.name ("Lead Tone").groupMask (0x3).levelMask (0x7);
        const uint32_t ids[9] = { 0x01000010, 0x02000020, 1, 0x0B000030, 0x1E000040, 0x1F000050, 0x04000060, 0, 0 };
        for (uint32_t slot = 0; slot < 9; ++slot)
        {
            std::array<uint32_t, 19> params {};
            for (uint32_t i = 0; i < 19; ++i)
                params[i] = (slot * 37 + i * 11) % (i < 5 ? 4096u : i >= 16 ? 2u : 256u);
            builder.module (ids[slot], params);
        }
        builder.englishComment ("Crunchy lead with a long delay tail.");
        builder.japaneseComment ("\x83\x8a\x81\x5b\x83\x68"); // "リード" in Shift-JIS
        builder.values ({ 0x004, 0x000, 0x000, 0x008, 0x000, 0x020, 0x010, 100, 2, 3, 4, 5 });
        return builder;
    }
}
