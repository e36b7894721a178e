#pragma once

#include "online/ServerRecords.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reads the download server's list files (JSON) into plain records, leniently: a missing key reads
// as an empty text, false or no array; an entry whose hexadecimal model id cannot be converted is
// left out. Nothing here throws or keeps state.
namespace ServerListReader
{
    // Text nested deeper than this is taken for no JSON (the toolkit's reader recurses).
    constexpr int maxJsonNesting = 64;

    // One effect module that "AllKFX3.lst" offers for a model.
    struct EffectEntry
    {
        std::string fileName;            // "fileName"
        std::string title;               // "typename"
        std::string versionText;         // "version"
        std::optional<uint32_t> typeId;  // "type", when it is a hexadecimal number

        bool operator== (const EffectEntry&) const = default;
    };

    // One device model of "AllKFX3.lst".
    struct ModelEntry
    {
        uint32_t modelId = 0;
        std::string modelName;
        std::string jpegImage;
        bool editor = false;
        bool patch = false;
        std::vector<EffectEntry> effects;
    };

    struct EffectList
    {
        std::string kfxUrl; // "kfx_url"; empty when absent
        std::vector<ModelEntry> models;
    };

    // The JSON value of the text; void for text that is no JSON or not safe to parse (SafeJson).
    juce::var parse (const juce::String& text);

    // The reading rules of one key of an object (void when the value is no object or lacks the key).
    std::string textOf (const juce::var& object, const juce::Identifier& key);
    // Points into the object, which must outlive it.
    const juce::Array<juce::var>* arrayOf (const juce::var& object, const juce::Identifier& key);
    bool flagOf (const juce::var& object, const juce::Identifier& key);
    // The text read as strtoul does in base 16; the low 32 bits, or nothing when no digit could be
    // read or the number does not fit in 64 bits.
    std::optional<uint32_t> hexIdOf (const juce::var& object, const juce::Identifier& key);
    // The same with the signed rules of strtol (the number must fit in a signed 64-bit value).
    std::optional<uint32_t> signedHexOf (const juce::var& object, const juce::Identifier& key);

    // Each gives nothing when the list's array is missing.
    std::optional<std::vector<AppVersionInfo>> readAppVersions (const juce::String& text);
    std::optional<std::vector<ModelVersionInfo>> readModelVersions (const juce::String& text);
    // Every model read counts as available.
    std::optional<std::vector<EmulatableModel>> readEmulatableModels (const juce::String& text);

    // Entries without a "fileName" are left out (a record needs a name).
    EffectList readEffectList (const juce::String& text);

    // The news tree: a "root" with one "ModelTree" per model, each with its "LatestUpdate" and
    // "CreatorPatchesTree" nodes (see the News page). The titles pass through juce::translate.
    juce::ValueTree readNews (const juce::String& text);
}
