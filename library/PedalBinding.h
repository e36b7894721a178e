#pragma once

#include <cstdint>

class TN;

// The pedal and the connection that an undoable write belongs to, taken when it was made. It holds
// only while the same pedal stays connected through the same connection: a disconnect, another
// pedal, a factory reset or an emulation change (each raises the model's connection number) ends
// it, so that an old pedal's patches never reach a new one.
class PedalBinding
{
public:
    // The model's present pedal and connection.
    explicit PedalBinding (TN& model);

    bool holds() const;
    TN& getModel() const noexcept { return model; }

private:
    TN& model;
    uint32_t deviceId;
    uint32_t connectionNumber;
};
