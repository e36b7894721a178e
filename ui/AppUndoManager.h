#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The undo history of the pedal's patch list and the Patch Pool: at most 10 units kept and at least
// 1 transaction. Made on the first call (from any thread); used on the message thread.
juce::UndoManager& getUndoManager();

inline constexpr int undoUnitsKept = 10;
inline constexpr int undoMinimumTransactions = 1;
