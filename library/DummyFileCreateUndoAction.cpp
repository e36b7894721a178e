/*
 * Lets a file already on disk take part in undo: perform changes nothing, and undo deletes the
 * file for good, so a redo does not recreate it.
 */
#include "library/DummyFileCreateUndoAction.h"

#include "library/UndoActionSize.h"

DummyFileCreateUndoAction::DummyFileCreateUndoAction (const juce::File& f) : file (f) {}
DummyFileCreateUndoAction::~DummyFileCreateUndoAction() = default;

bool DummyFileCreateUndoAction::perform() { return true; }

bool DummyFileCreateUndoAction::undo()
{
    file.deleteFile();
    return true;
}

int DummyFileCreateUndoAction::getSizeInUnits() { return undoActionUnits; }
juce::UndoableAction* DummyFileCreateUndoAction::createCoalescedAction (juce::UndoableAction*) { return nullptr; }
