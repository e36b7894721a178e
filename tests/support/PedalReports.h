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

    // Which request template a message is: the first of the candidates that it matches (every
    // template, in number order, when none are given); -1 when it matches none.
    inline int templateOf (const juce::MidiMessage& message, const std::vector<int>& candidates = {})
    {
        const auto matches = [&message] (int number)
        {
            auto candidate = SysExTemplate::get (number);
            return candidate.matches (message);
        };
        if (candidates.empty())
        {
            for (int number = 0; number < SysExTemplate::count; ++number)
                if (matches (number))
                    return number;
            return -1;
        }
        for (const int number : candidates)
            if (matches (number))
                return number;
        return -1;
    }

    // The template of each message the pedal received, as templateOf names it; with keepUnmatched
    // false, messages that match none are left out.
    inline std::vector<int> receivedTemplates (const SimulatedPedal& pedal, const std::vector<int>& candidates = {},
                                               bool keepUnmatched = false)
    {
        std::vector<int> numbers;
        for (const auto& message : pedal.getReceivedMessages())
        {
            const auto number = templateOf (message, candidates);
            if (number >= 0 || keepUnmatched)
                numbers.push_back (number);
        }
        return numbers;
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
