#pragma once

#include "device/DevicePatch.h"

#include <juce_data_structures/juce_data_structures.h>

// Writes an edited patch into its ".kptc" file and keeps the file's former bytes; undoing swaps
// them back. Each swap reads the file's exact bytes before it replaces them (through the patch-file
// writer: a temporary sibling renamed over the file), and refuses, changing nothing, a file that
// cannot be read or written.
class WritePatchToFileUndoAction : public juce::UndoableAction
{
public:
    WritePatchToFileUndoAction (const juce::File& file, const DevicePatch& patch);
    ~WritePatchToFileUndoAction() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override;

private:
    bool swap();

    const juce::File file;
    std::shared_ptr<const juce::MemoryBlock> stored; // the bytes the next swap writes
};
