#include "sim/PedalModuleDescription.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace
{
    using Bytes = std::vector<uint8_t>;

    constexpr size_t headerSize = 136;
    constexpr size_t effectIdAt = 96;
    constexpr size_t pictureSizeAt = 132;
    constexpr size_t chunkHead = 8; // the tag and the size

    uint32_t u32 (const Bytes& bytes, size_t at)
    {
        return uint32_t (bytes[at]) | uint32_t (bytes[at + 1]) << 8 | uint32_t (bytes[at + 2]) << 16 | uint32_t (bytes[at + 3]) << 24;
    }

    struct Chunks
    {
        std::optional<uint32_t> info;
        std::string help;
    };

    // The chunks after the picture, walked one after the other; nothing when one runs past the end.
    std::optional<Chunks> readChunks (const Bytes& file)
    {
        Chunks chunks;
        uint64_t at = uint64_t (headerSize) + u32 (file, pictureSizeAt);
        while (at + chunkHead <= file.size())
        {
            const auto* tag = file.data() + at;
            const uint64_t size = u32 (file, size_t (at + 4));
            const auto data = at + chunkHead;
            if (data + size > file.size())
                return std::nullopt;
            if (std::memcmp (tag, "INFO", 4) == 0 && size >= 4)
                chunks.info = u32 (file, size_t (data));
            else if (std::memcmp (tag, "PRME", 4) == 0)
                chunks.help.assign (reinterpret_cast<const char*> (file.data() + data), size_t (size));
            at = data + size;
        }
        return chunks;
    }
}

std::optional<PedalModuleDescription> PedalModuleDescription::read (const std::vector<uint8_t>& file,
                                                                    const std::vector<PedalDeviceData::ParamRange>& ranges)
{
    if (file.size() < headerSize || std::memcmp (file.data(), "KFXF", 4) != 0)
        return std::nullopt;
    const auto chunks = readChunks (file);
    if (! chunks.has_value())
        return std::nullopt;

    PedalModuleDescription module;
    module.effectId = u32 (file, effectIdAt);
    module.info = chunks->info.value_or (0);

    const auto help = juce::JSON::parse (juce::String::fromUTF8 (chunks->help.data(), int (chunks->help.size())));
    if (const auto* list = help.getProperty ("Parameters", {}).getArray())
        for (const auto& entry : *list)
        {
            Parameter parameter;
            parameter.name = entry.getProperty ("name", {}).toString().toStdString();
            parameter.darkBand = bool (entry.getProperty ("blackback", false));
            parameter.pedalMark = bool (entry.getProperty ("pedal", false));
            const auto range = module.parameters.size() + 1;
            parameter.flags = range < ranges.size() ? ranges[range].flags : 0;
            module.parameters.push_back (std::move (parameter));
        }
    return module;
}
