#pragma once

#include "sim/PedalDeviceData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// An effect module as the simulated pedal knows it from what it holds: the effect id and the INFO
// word of its module file, its parameters' names and marks from the file's English parameter help,
// and their range flags from the module's parameter information.
struct PedalModuleDescription
{
    struct Parameter
    {
        std::string name;
        bool darkBand = false;  // the help's "blackback": the name is shown on a dark band
        bool pedalMark = false; // the help's "pedal": the expression pedal can move it
        uint32_t flags = 0;     // the range flags
    };

    uint32_t effectId = 0;
    uint32_t info = 0;
    std::vector<Parameter> parameters;

    // INFO bit 2: the knobs have a second page.
    bool isPaged() const { return (info & 4u) != 0; }

    // The module file read, the ranges of its parameter information (the first is the module's own)
    // laid onto its parameters in order. Nothing when the file is no module file or its chunks run
    // past its end; a file without parameter help has no parameters.
    static std::optional<PedalModuleDescription> read (const std::vector<uint8_t>& file,
                                                       const std::vector<PedalDeviceData::ParamRange>& ranges);
};
