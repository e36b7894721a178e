#pragma once

#include "device/DevicePatch.h"

#include <juce_core/juce_core.h>

#include <vector>

// What the patch list asks of the Patch Pool of its page: the Patch Pool component implements it.
class PatchPoolLink
{
public:
    virtual ~PatchPoolLink() = default;

    // Adds copies of the patches to the pool (index -1: at the end).
    virtual void addPatches (const std::vector<DevicePatch>& patches, int index, bool backup, const juce::String& groupName) = 0;
    // Writes the pool's selected patches to the pedal from the place on.
    virtual void writeSelectedToDevice (int firstSlot) = 0;
    virtual int getNumSelectedPatches() = 0;
};
