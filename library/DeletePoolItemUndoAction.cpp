/*
 * Deleting moves an item's patch files from the pool folder to a temporary folder, and undoing
 * moves them back. perform() records each successful move in `moves`, and undo() works from that
 * list alone. Both return true even when a file could not be moved, and the node itself is only
 * read here.
 */
#include "library/DeletePoolItemUndoAction.h"

#include "library/PatchPoolStore.h"
#include "library/UndoActionSize.h"
#include "online/SafeFileName.h"

namespace
{
    const juce::Identifier filenameProperty ("filename");
}

DeletePoolItemUndoAction::DeletePoolItemUndoAction (const juce::ValueTree& n, const juce::File& patches, const juce::File& temp)
    : node (n), patchesFolder (patches), tempFolder (temp)
{
}

DeletePoolItemUndoAction::~DeletePoolItemUndoAction() = default;

juce::StringArray DeletePoolItemUndoAction::storedFileNames() const
{
    juce::StringArray names;
    // A node with children stands for its direct children's files; its own filename is then not
    // used.
    if (node.getNumChildren() > 0)
    {
        for (const auto& child : node)
            names.add (child.getProperty (filenameProperty).toString());
    }
    else
    {
        names.add (node.getProperty (filenameProperty).toString());
    }
    return names;
}

bool DeletePoolItemUndoAction::perform()
{
    // A redo starts a fresh list.
    moves.clear();
    if (! tempFolder.isDirectory() && ! tempFolder.createDirectory())
        return true; // nothing can be kept for an undo; the files stay where they are

    for (const auto& name : storedFileNames())
    {
        const auto source = PatchPoolStore::patchFileIn (patchesFolder, name);
        // A name listed twice is moved once, as its file is gone the second time.
        if (! source || ! source->existsAsFile())
            continue;

        const auto target = nonexistentChildFile (tempFolder, source->getFileNameWithoutExtension(), source->getFileExtension(), "Patch");
        // The temporary name may differ from the pool name, so both are kept, and only after the
        // move succeeded.
        if (target != juce::File() && source->moveFileTo (target))
            moves.push_back ({ name, target.getFileName() });
    }
    return true;
}

bool DeletePoolItemUndoAction::undo()
{
    for (const auto& move : moves)
    {
        const auto target = storedChildFile (patchesFolder, move.poolName);
        const auto source = storedChildFile (tempFolder, move.tempName);
        // A file that has since taken the pool name is not overwritten.
        if (target && source && ! target->exists())
            source->moveFileTo (*target);
    }
    moves.clear();
    return true;
}

int DeletePoolItemUndoAction::getSizeInUnits() { return undoActionUnits; }
juce::UndoableAction* DeletePoolItemUndoAction::createCoalescedAction (juce::UndoableAction*) { return nullptr; }
