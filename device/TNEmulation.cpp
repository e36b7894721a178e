#include "device/TN.h"

#include "online/ServerConnection.h"

EmulatableModel* TN::findEmulation (uint32_t modelId) const
{
    if (deviceId.load() != kTmx4DeviceId)
        return nullptr;
    return getServer().findEmulatableModel (modelId == noEmulatedModel ? emulatedModel.load() : modelId);
}
