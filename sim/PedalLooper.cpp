#include "sim/PedalLooper.h"

namespace PedalLooper
{
    State press (State state, bool secondPress)
    {
        if (secondPress)
            return state == State::noData ? State::noData : State::stopped;
        switch (state)
        {
            case State::recording:   return State::playing;
            case State::playing:     return State::overdubbing;
            case State::overdubbing: return State::playing;
            case State::noData:
            case State::stopped:     break;
        }
        return State::recording;
    }

    bool isRunning (State state)
    {
        return state == State::recording || state == State::playing || state == State::overdubbing;
    }

    std::string text (State state)
    {
        switch (state)
        {
            case State::recording:   return "REC";
            case State::playing:     return "PLAY";
            case State::overdubbing: return "ODUB";
            case State::stopped:     return "STOP";
            case State::noData:      break;
        }
        return "NO_DATA";
    }
}
