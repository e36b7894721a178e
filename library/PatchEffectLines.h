#pragma once

#include "device/DevicePatch.h"
#include "online/KfxEffect.h"

#include <juce_core/juce_core.h>

#include <vector>

// The effect chain of a patch as the properties dialog lists it: one line per effect slot of the
// pedal. An empty slot shows its 1-based number in parentheses, the second half of a two-slot effect
// the effect's name in parentheses. `effects` holds one record per effect (getPatchEffects); an
// effect without a module record counts as a one-slot effect.
juce::String patchEffectLines (const DevicePatch& patch, const std::vector<KfxEffect*>& effects, int slotCount);
