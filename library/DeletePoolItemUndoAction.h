#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// Moves the files of a deleted Patch Pool node (a patch, or a group's patches) from the patches
// folder into the "Temp" folder, and back on undo. The node's removal from the tree is recorded by
// the tree itself. Only stored names of patch files are used (safe ".kptc" names, never the index:
// PatchPoolStore::patchFileIn); a move never overwrites a file (a name taken in "Temp" gets a fresh
// one there; a name taken again in the patches folder stays in "Temp"), and only moves that
// succeeded are remembered.
class DeletePoolItemUndoAction : public juce::UndoableAction
{
public:
    DeletePoolItemUndoAction (const juce::ValueTree& node, const juce::File& patchesFolder, const juce::File& tempFolder);
    ~DeletePoolItemUndoAction() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override;

    struct Move
    {
        juce::String poolName; // in the patches folder
        juce::String tempName; // in the "Temp" folder
    };
    const std::vector<Move>& getMoves() const noexcept { return moves; }

private:
    juce::StringArray storedFileNames() const;

    juce::ValueTree node;
    const juce::File patchesFolder, tempFolder;
    std::vector<Move> moves;
};
