#pragma once

#include <cstdint>
#include <string>

// The simulated pedal's looper, as its foot switch drives it: a press starts recording, then
// plays, then overdubs, and from then on switches between playing and overdubbing; a quick second
// press stops it; a press while stopped records anew. A patch loaded into the edit buffer starts
// with no loop.
namespace PedalLooper
{
    enum class State : uint8_t
    {
        noData,
        recording,
        playing,
        overdubbing,
        stopped
    };

    State press (State state, bool secondPress);
    // Recording, playing or overdubbing: the looper's switch shows on.
    bool isRunning (State state);
    // The word the pedal's display shows for the state.
    std::string text (State state);
}
