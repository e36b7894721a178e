#pragma once

#include "device/DevicePatch.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// Writes an edited patch into its ".kptc" file and gives the pool node (when one is given) the
// patch's name; undoing swaps both back, so node and file always name the same patch. Each swap
// reads the file's exact bytes before it replaces them (through the patch-file writer: a temporary
// sibling renamed over the file), and refuses, changing neither file nor node, a file that cannot be
// read or written; onRefused is then called (a refused undo also ends the undo history there).
class WritePatchToFileUndoAction : public juce::UndoableAction
{
public:
    WritePatchToFileUndoAction (const juce::File& file, const DevicePatch& patch, juce::ValueTree node = {},
                                std::function<void()> onRefused = {});
    ~WritePatchToFileUndoAction() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override;

private:
    bool swap();
    bool swapFile();

    const juce::File file;
    std::shared_ptr<const juce::MemoryBlock> stored; // the bytes the next swap writes
    juce::ValueTree node;
    juce::var storedName; // the name the next swap gives the node
    const std::function<void()> onRefused;
};
