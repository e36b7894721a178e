#pragma once

// What the simulated pedal was sent, read back by template (header only).

#include "link/L7Numbers.h"
#include "link/MessageTemplates.h"
#include "link/SysExMessage.h"
#include "sim/SimulatedPedal.h"

#include <array>
#include <cstdint>
#include <vector>

namespace testing_support
{
    // Messages of the template among those the pedal received.
    inline std::vector<SysExMessage> receivedOf (const SimulatedPedal& pedal, int templateNumber)
    {
        std::vector<SysExMessage> found;
        for (const auto& message : pedal.getReceivedMessages())
        {
            auto candidate = SysExTemplate::get (templateNumber);
            if (candidate.matches (message))
                found.push_back (candidate);
        }
        return found;
    }

    // One value report: unit, parameter, value.
    using Report = std::array<uint32_t, 3>;

    // The value reports the pedal received, in order.
    inline std::vector<Report> reportsReceived (const SimulatedPedal& pedal)
    {
        std::vector<Report> reports;
        for (const auto& message : receivedOf (pedal, SysExTemplate::ParamChange))
        {
            const auto& body = message.getBytes();
            reports.push_back ({ body[6], body[7], decodeUINT32_L7 (body.data() + 8) });
        }
        return reports;
    }
}
