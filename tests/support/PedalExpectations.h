#pragma once

#include "sim/PedalMessages.h"
#include "sim/SimulatedPedal.h"
#include "support/PedalReports.h"

#include <gtest/gtest.h>

namespace testing_support
{
    // Makes every message that the pedal does not expect fail the running test, showing its bytes.
    inline void failOnUnexpectedMessages (SimulatedPedal& pedal)
    {
        pedal.setUnexpectedMessageHandler ([] (const juce::MidiMessage& message)
        {
            ADD_FAILURE() << "unexpected message to the simulated pedal: " << PedalMessages::describe (message);
        });
    }
}
