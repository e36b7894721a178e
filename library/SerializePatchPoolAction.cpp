/*
 * Holds a save callback for the undo of a transaction; perform only reports success, so that the
 * undo manager keeps the action.
 */
#include "library/SerializePatchPoolAction.h"

#include "library/UndoActionSize.h"

SerializePatchPoolAction::SerializePatchPoolAction (std::function<void()> save) : savePool (std::move (save)) {}
SerializePatchPoolAction::~SerializePatchPoolAction() = default;

bool SerializePatchPoolAction::perform() { return true; }

bool SerializePatchPoolAction::undo()
{
    // Calling an empty std::function would throw, so it is skipped.
    if (savePool != nullptr)
        savePool();
    return true;
}

int SerializePatchPoolAction::getSizeInUnits() { return undoActionUnits; }
juce::UndoableAction* SerializePatchPoolAction::createCoalescedAction (juce::UndoableAction*) { return nullptr; }
