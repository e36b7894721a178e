#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// The first action of a Patch Pool deletion: undoing it saves the pool's index, after the tree and
// the files are back (it is undone last). Performing it does nothing.
class SerializePatchPoolAction : public juce::UndoableAction
{
public:
    // `savePool` saves the pool's index (the Patch Pool's save).
    explicit SerializePatchPoolAction (std::function<void()> savePool);
    ~SerializePatchPoolAction() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override;

private:
    const std::function<void()> savePool;
};
