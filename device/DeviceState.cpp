/*
 * Turns a connection state into a fixed word whose storage lasts for the whole program, so callers
 * never free it.
 */
#include "device/DeviceState.h"

const char* deviceStateName (DeviceState state)
{
    switch (state)
    {
        case DeviceState::Offline: return "Offline";
        case DeviceState::Loading: return "Loading";
        case DeviceState::UpgradingFx: return "UpgradingFx";
        case DeviceState::Connected: return "Connected";
        case DeviceState::Disconnected: return "Disconnected";
        case DeviceState::Unloading: return "Unloading";
        case DeviceState::Error: return "Error";
        case DeviceState::AllInitializing: return "AllInitializing";
    }
    // Reached only by a number cast to the enum, such as 8.
    return "?";
}
