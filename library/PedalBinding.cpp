/*
 * Records the model's device id and connection number at construction and later compares them with
 * the current values.
 */
#include "library/PedalBinding.h"

#include "device/TN.h"

PedalBinding::PedalBinding (TN& m)
    : model (m), deviceId (m.deviceId.load()), connectionNumber (m.getConnectionNumber())
{
}

bool PedalBinding::holds() const
{
    return model.isConnected() && model.deviceId.load() == deviceId && model.getConnectionNumber() == connectionNumber;
}
