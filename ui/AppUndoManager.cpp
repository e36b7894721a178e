/*
 * Keeps one process-wide undo history and hands out a reference to it.
 */
#include "ui/AppUndoManager.h"

juce::UndoManager& getUndoManager()
{
    static juce::UndoManager manager (undoUnitsKept, undoMinimumTransactions);
    return manager;
}
