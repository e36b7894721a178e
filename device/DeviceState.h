#pragma once

#include <cstdint>

// The state of the connection to the pedal.
enum class DeviceState : uint32_t
{
    Offline = 0,         // nothing connected; also after the user disconnected and then unplugged the pedal
    Loading = 1,         // the connect handshake runs
    UpgradingFx = 2,     // effect files on the pedal are being updated
    Connected = 3,       // the pedal can be used
    Disconnected = 4,    // the ports were closed by Disconnect
    Unloading = 5,       // the pedal vanished and the model is being cleared
    Error = 6,           // the connect handshake (or a long job) failed
    AllInitializing = 7, // the factory reset runs
};

// "Offline", "Loading", ...; "?" for a value outside the list.
const char* deviceStateName (DeviceState state);

// Whether the model has dropped (or is dropping) what it read from the pedal: the pages then drop
// what they show of it.
constexpr bool isPedalContentGone (DeviceState state)
{
    return state == DeviceState::Disconnected || state == DeviceState::Unloading || state == DeviceState::AllInitializing;
}
