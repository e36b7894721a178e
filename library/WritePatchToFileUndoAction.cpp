#include "library/WritePatchToFileUndoAction.h"

#include "device/PatchFile.h"
#include "library/PatchNameText.h"
#include "library/PatchPoolStore.h"
#include "library/UndoActionSize.h"

namespace
{
    // The file's bytes, at most the largest patch file; nothing when it cannot be read, is empty or
    // is larger.
    std::shared_ptr<const juce::MemoryBlock> readExactBytes (const juce::File& file)
    {
        juce::FileInputStream stream (file);
        if (! stream.openedOk())
            return nullptr;

        auto bytes = std::make_shared<juce::MemoryBlock>();
        juce::MemoryOutputStream out (*bytes, false);
        // Asking for one byte more than the limit exposes a file that is too large: were the limit
        // 100, a read of 101 would be refused and one of 100 kept.
        const auto read = out.writeFromInputStream (stream, PatchFile::maxFileSize + 1);
        // Flushing trims the block to the bytes written; until then it may be larger than the
        // file.
        out.flush();
        if (read <= 0 || read > PatchFile::maxFileSize)
            return nullptr;
        return bytes;
    }
}

WritePatchToFileUndoAction::WritePatchToFileUndoAction (const juce::File& f, const DevicePatch& patch, juce::ValueTree n,
                                                        std::function<void()> refused)
    : file (f), stored (patch.image), node (std::move (n)), storedName (PatchNameText::toText (patch.name)),
      onRefused (std::move (refused))
{
}

WritePatchToFileUndoAction::~WritePatchToFileUndoAction() = default;

bool WritePatchToFileUndoAction::perform() { return swap(); }
bool WritePatchToFileUndoAction::undo() { return swap(); }
int WritePatchToFileUndoAction::getSizeInUnits() { return undoActionUnits; }
juce::UndoableAction* WritePatchToFileUndoAction::createCoalescedAction (juce::UndoableAction*) { return nullptr; }

bool WritePatchToFileUndoAction::swap()
{
    if (! swapFile())
    {
        if (onRefused != nullptr)
            onRefused();
        return false;
    }
    if (node.isValid())
    {
        auto former = node.getProperty (PatchPoolStore::Ids::name);
        node.setProperty (PatchPoolStore::Ids::name, storedName, nullptr);
        storedName = std::move (former);
    }
    return true;
}

bool WritePatchToFileUndoAction::swapFile()
{
    if (stored == nullptr || stored->isEmpty())
        return false;

    auto former = readExactBytes (file);
    if (former == nullptr)
        return false;

    DevicePatch writing;
    writing.image = stored;
    if (! savePatchFile (file, writing))
        return false;

    stored = std::move (former);
    return true;
}
