#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Stands for a file that its caller has already written; undoing deletes it.
class DummyFileCreateUndoAction : public juce::UndoableAction
{
public:
    explicit DummyFileCreateUndoAction (const juce::File& file);
    ~DummyFileCreateUndoAction() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override;

private:
    const juce::File file;
};
