#pragma once

#include "online/KfxEffect.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The effect-module file format: a fixed header (identity, compatibility, names, colour, a BMP
// picture) followed by tagged chunks found by searching for their tags: "TXE1"/"TXJ1" description
// text, "INFO" flags and processor load, "PRME"/"PRMJ" parameter help in JSON.
//
// read checks every size and offset against the bytes before it takes anything, so a record is
// changed only by a file that was read whole (apply).
namespace EffectFile
{
    constexpr size_t headerBytes = 136;
    constexpr size_t pictureSizeOffset = 132;
    constexpr size_t infoDataBytes = 20;
    // Parameter help nested deeper than this is not read.
    constexpr int maxJsonNesting = 32;
    // The largest local effect file that is read.
    constexpr int64_t maxFileBytes = int64_t { 64 } << 20;

    // What a file holds; fields its chunks did not give are empty.
    struct Content
    {
        KfxCompatibility compatibility;
        uint32_t effectId = 0;
        std::string name;         // the 11-byte name field
        std::string categoryName; // the 11-byte category field
        uint8_t red = 0, green = 0, blue = 0;
        std::shared_ptr<uint8_t[]> picture; // null for a picture of 0 bytes
        uint64_t pictureSize = 0;
        std::optional<std::string> description; // UTF-8
        std::optional<uint32_t> infoValue;
        std::optional<float> dspLoad;
        std::vector<KfxParamInfo> paramHelp;
    };

    struct ReadResult
    {
        std::optional<Content> content; // empty when the file is not valid
        std::string problem;            // why not, for the diagnostic log
    };

    // Reads the file's bytes; english chooses the "TXE1" and "PRME" chunks over "TXJ1" and "PRMJ".
    ReadResult read (const uint8_t* data, size_t size, bool english);

    // Copies the content into a record's fields: the name only when the record has no display name
    // yet, the parameter help appended, a decoded picture kept.
    void apply (const Content& content, KfxEffectFields& effect);

    // The parameter help from a JSON text {"Parameters": [{"name", "explanation", "blackback",
    // "pedal"}, ...]}; empty for text that is not such JSON or is not safe to parse (SafeJson).
    std::vector<KfxParamInfo> parseParamHelp (const juce::String& json);
}
