/*
 * Assembles binary content in memory by appending little-endian fields to JUCE memory blocks. The
 * append helpers serve both the BMP writer and EffectFileBuilder, whose setters return the builder
 * for chaining and whose build() turns the fields, picture and chunks into one file. The size
 * fields can be overridden without changing the data, which yields files whose sizes disagree with
 * their content. makeZip stands apart and packs finished blocks into an archive.
 */
#pragma once

// Builds effect-module files, BMP pictures and zip archives in code: the simulated pedal's and
// server's content, the tests and the benchmarks use it. Header-only.

#include "link/LocalTimeLock.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim
{
    struct Rgb
    {
        uint8_t red = 0, green = 0, blue = 0;
    };

    // Low byte first; bits above the lowest 16 are dropped.
    inline void appendU16 (juce::MemoryBlock& block, uint32_t value)
    {
        const uint8_t bytes[] = { static_cast<uint8_t> (value), static_cast<uint8_t> (value >> 8) };
        block.append (bytes, sizeof bytes);
    }

    // Low half first, so 0x01000010 is stored as 10 00 00 01.
    inline void appendU32 (juce::MemoryBlock& block, uint32_t value)
    {
        appendU16 (block, value & 0xFFFF);
        appendU16 (block, value >> 16);
    }

    inline void appendText (juce::MemoryBlock& block, const std::string& text) { block.append (text.data(), text.size()); }

    // An uncompressed 24-bit BMP file, rows stored from the bottom, each padded to 4 bytes.
    inline juce::MemoryBlock makeBmp (int width, int height, const std::function<Rgb (int x, int y)>& pixel)
    {
        // Rounds up to a multiple of 4: a width of 5 needs 15 bytes and takes 16, a width of 4
        // takes exactly 12.
        const auto rowBytes = static_cast<uint32_t> ((width * 3 + 3) & ~3);
        const auto pixelBytes = rowBytes * static_cast<uint32_t> (height);
        juce::MemoryBlock bmp;
        appendText (bmp, "BM");
        appendU32 (bmp, 54 + pixelBytes); // file size
        appendU32 (bmp, 0);
        appendU32 (bmp, 54);              // offset of the pixels
        appendU32 (bmp, 40);              // information header size
        appendU32 (bmp, static_cast<uint32_t> (width));
        appendU32 (bmp, static_cast<uint32_t> (height));
        appendU16 (bmp, 1);               // planes
        appendU16 (bmp, 24);              // bits per pixel
        appendU32 (bmp, 0);               // no compression
        appendU32 (bmp, pixelBytes);
        // Horizontal and vertical resolution in pixels per metre, about 72 per inch.
        appendU32 (bmp, 2835);
        appendU32 (bmp, 2835);
        appendU32 (bmp, 0);
        appendU32 (bmp, 0);
        // A positive height means bottom row first, so y counts down while pixel() still sees 0 as
        // the top.
        for (int y = height - 1; y >= 0; --y)
        {
            // Starts at zero so that the padding after the last pixel is zero too.
            std::vector<uint8_t> row (rowBytes, 0);
            for (int x = 0; x < width; ++x)
            {
                const auto colour = pixel (x, y);
                row[static_cast<size_t> (x) * 3] = colour.blue;
                row[static_cast<size_t> (x) * 3 + 1] = colour.green;
                row[static_cast<size_t> (x) * 3 + 2] = colour.red;
            }
            bmp.append (row.data(), row.size());
        }
        return bmp;
    }

    inline juce::MemoryBlock makeGreyBmp (int width, int height, uint8_t level)
    {
        return makeBmp (width, height, [level] (int, int) { return Rgb { level, level, level }; });
    }

    // An effect-module file: the 136-byte header, the picture, then the chunks in the order added.
    struct EffectFileBuilder
    {
        struct Chunk
        {
            std::string tag;
            juce::MemoryBlock data;
            std::optional<uint32_t> declaredSize; // the size field, when it is not the data's size
        };

        uint32_t groupMask = 0x1;
        uint64_t levelMask = 0x3;
        std::array<uint8_t, 64> levels {};
        uint8_t minLevel = 1;
        uint32_t effectId = 0x01000010;
        std::string name = "TestDelay";
        std::string category = "DELAY";
        Rgb colour { 0x20, 0x40, 0x60 };
        juce::MemoryBlock picture = makeGreyBmp (4, 3, 0);
        std::optional<uint32_t> declaredPictureSize;
        std::vector<Chunk> chunks;
        // The four bytes must fit in the 136-byte header. Fields that build() writes later
        // overwrite the tag where they overlap.
        size_t tagOffset = 0; // where "KFXF" is written

        // Copies the data and appends without looking for the tag, so adding a tag twice stores
        // two chunks.
        EffectFileBuilder& chunk (const std::string& tag, const juce::MemoryBlock& data, std::optional<uint32_t> declared = {})
        {
            chunks.push_back ({ tag, data, declared });
            return *this;
        }

        // A text chunk: the text and a zero byte.
        EffectFileBuilder& text (const std::string& tag, const std::string& value)
        {
            juce::MemoryBlock data (value.data(), value.size());
            data.append ("", 1);
            return chunk (tag, data);
        }

        // Makes 20 bytes: the value, three zero words and the load.
        EffectFileBuilder& info (uint32_t value, float load)
        {
            juce::MemoryBlock data;
            appendU32 (data, value);
            appendU32 (data, 0);
            appendU32 (data, 0);
            appendU32 (data, 0);
            uint32_t bits = 0;
            // Stores the float's bit pattern, not a rounded number: 12.5 becomes 0x41480000.
            std::memcpy (&bits, &load, sizeof bits);
            appendU32 (data, bits);
            return chunk ("INFO", data);
        }

        // Holds the bare JSON; unlike text(), it adds no closing zero byte.
        EffectFileBuilder& help (const std::string& tag, const std::string& json)
        {
            return chunk (tag, juce::MemoryBlock (json.data(), json.size()));
        }

        juce::MemoryBlock build() const
        {
            // Zeroed, so header bytes that no field below sets read as zero.
            juce::MemoryBlock file (136, true);
            // Points into the block and may dangle once the block grows, so every header field has
            // to be written before the first append.
            auto* bytes = static_cast<uint8_t*> (file.getData());
            const auto put32 = [bytes] (size_t at, uint32_t value)
            {
                for (int i = 0; i < 4; ++i)
                    bytes[at + static_cast<size_t> (i)] = static_cast<uint8_t> (value >> (8 * i));
            };
            std::memcpy (bytes + tagOffset, "KFXF", 4);
            put32 (12, groupMask);
            // The 64-bit mask goes out as two words, the low one first.
            put32 (16, static_cast<uint32_t> (levelMask));
            put32 (20, static_cast<uint32_t> (levelMask >> 32));
            std::memcpy (bytes + 24, levels.data(), levels.size());
            bytes[88] = minLevel;
            put32 (96, effectId);
            // Name and category have 11 bytes each, at 100 and 111; longer text is cut, and text
            // of 11 bytes or more leaves no zero behind it.
            std::memcpy (bytes + 100, name.data(), std::min<size_t> (name.size(), 11));
            std::memcpy (bytes + 111, category.data(), std::min<size_t> (category.size(), 11));
            bytes[122] = colour.red;
            bytes[123] = colour.green;
            bytes[124] = colour.blue;
            // An override changes this field alone; the whole picture is still appended.
            put32 (132, declaredPictureSize.value_or (static_cast<uint32_t> (picture.getSize())));
            file.append (picture.getData(), picture.getSize());
            for (const auto& c : chunks)
            {
                // Tags are written as given, so a chunk's size field follows at offset 4 only when
                // its tag has four characters.
                appendText (file, c.tag);
                appendU32 (file, c.declaredSize.value_or (static_cast<uint32_t> (c.data.getSize())));
                file.append (c.data.getData(), c.data.getSize());
            }
            return file;
        }

        // A module file as the server ships them: a picture, both descriptions, the info chunk and
        // parameter help in both languages.
        static EffectFileBuilder typical (int pictureWidth = 96, int pictureHeight = 64, int parameters = 8)
        {
            EffectFileBuilder builder;
            builder.picture = makeBmp (pictureWidth, pictureHeight, [] (int x, int y)
                                       { return Rgb { 0, static_cast<uint8_t> ((x * 7 + y * 3) & 0xFF), 0 }; });
            // With no parameters the array stays empty but the JSON is still valid.
            std::string json = "{\"Parameters\": [";
            for (int i = 0; i < parameters; ++i)
                json += std::string (i > 0 ? ", " : "") + "{\"name\": \"Param" + std::to_string (i)
                        + "\", \"explanation\": \"Sets the amount of effect number " + std::to_string (i)
                        + ".\", \"blackback\": " + (i % 2 == 0 ? "true" : "false") + ", \"pedal\": false}";
            json += "]}";
            builder.text ("TXE1", "A warm analogue-style delay with modulation.")
                .text ("TXJ1", "\x83\x66\x83\x42\x83\x8c\x83\x43") // "ディレイ" in Shift-JIS
                .info (0x5, 12.5f)
                .help ("PRME", json)
                .help ("PRMJ", json);
            return builder;
        }
    };

    // A zip archive of the named entries, made with JUCE's builder.
    inline juce::MemoryBlock makeZip (const std::vector<std::pair<std::string, juce::MemoryBlock>>& entries)
    {
        juce::ZipFile::Builder builder;
        // The builder owns each stream, and the stream keeps its own copy of the bytes (true),
        // since they are read only later, in writeToStream.
        for (const auto& [name, bytes] : entries)
            builder.addEntry (new juce::MemoryInputStream (bytes, true), 9, juce::String (name), juce::Time::getCurrentTime());

        juce::MemoryOutputStream out;
        {
            const auto timeLock = lockLocalTime(); // entry dates become local times
            builder.writeToStream (out, nullptr);
        }
        return out.getMemoryBlock();
    }
}
