/*
 * Shows the saved clips as a table and carries out adding, deleting, renaming and moving them. A
 * value tree names one clip file per row and is saved as the index, while the lists beside it
 * carry one entry per row. Adding, deleting and moving change the tree first, save it, and go on
 * to the lists only when the save succeeded; otherwise the tree is put back. Renaming rewrites the
 * clip file alone. Clip files are read when one is added and in the reloads that device
 * notifications request through rowsUpdate, so the rows loaded at construction hold blank records
 * until the first reload.
 */
#include "editor/ClipboardComponent.h"

#include "device/ClipFile.h"
#include "device/TN.h"
#include "editor/ClipboardHeaderComponent.h"
#include "editor/EditorImages.h"
#include "editor/EditorPageColours.h"
#include "library/BoundedValueTreeReader.h"
#include "library/IndexFile.h"
#include "link/RegularFile.h"
#include "online/SafeFileName.h"
#include "ui/AppFonts.h"
#include "ui/AppUtils.h"

namespace
{
    const juce::Identifier rootType { "root" };
    const juce::Identifier itemType { "ClipboardItem" };
    // This string is stored in saved indexes. With another one here, fileOfRow would find no file
    // for the rows of an existing index.
    const juce::Identifier filenameProperty { "filename" };
    const juce::Identifier usageProperty { "usage" };
    // 4 << 20 is 4194304 bytes (4 MiB). The bound holds for an index loaded from the folder and
    // for one given to readIndex.
    constexpr int64_t maxIndexBytes = 4 << 20;
    const ValueTreeReadLimits indexLimits { size_t (maxIndexBytes), 8 };
    // A juce::PopupMenu reports 0 when it is dismissed, so the item's id must not be 0.
    constexpr int deleteItem = 1;

    juce::String notSavedText() { return juce::translate ("The clipboard could not be saved; the last saved state is kept."); }

    // Ignores case, so a clip whose extension is in capitals is accepted too, both in a file drag
    // and in the index.
    bool isClipFileName (const juce::String& name)
    {
        return name.endsWithIgnoreCase (ClipFile::extension);
    }

    // Counts from 1 and pads to three digits: row 0 gives "001", row 41 gives "042". Longer
    // numbers are not cut, so row 999 gives "1000".
    juce::String rowNumber (int row)
    {
        return juce::String (row + 1).paddedLeft ('0', 3);
    }
}

// The order matters: the header must be in place before columns are added to it, and showFailure
// must be callable before loadClipboard, which may report a failure. Listening to the model starts
// last, when everything a reload uses exists.
ClipboardComponent::ClipboardComponent (TN& m, juce::File f, FailureShower shower)
    : model (m), folder (std::move (f)), showFailure (std::move (shower)), rowsUpdate ([this] { reloadClipRows(); })
{
    setModel (this);
    setHeader (std::make_unique<ClipboardHeaderComponent>());
    setHeaderHeight (headerHeight);
    setRowHeight (rowHeightPixels);
    setMultipleSelectionEnabled (false);
    auto& columns = getHeader();
    columns.addColumn (juce::translate ("Number"), numberColumn, 50, 50, 50, juce::TableHeaderComponent::visible);
    columns.addColumn (juce::translate ("Name"), nameColumn, 124, 124, 124, juce::TableHeaderComponent::visible);
    columns.addColumn (juce::translate ("Icons"), iconsColumn, 233, 233, 233,
                      juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable);
    columns.setStretchToFitActive (true);

    nameEditor = std::make_unique<ClipboardLabelCellComponent>();
    addChildComponent (*nameEditor);

    if (showFailure == nullptr)
        showFailure = [] (const juce::String& text)
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "VORN Tonvara", text);
        };

    // What the last run dragged out has been dropped long ago.
    removeDragOutFolder();
    loadClipboard();
    model.addListener (this);
}

// Stops listening before cancelling, so that no notification can post another reload after the
// cancel.
ClipboardComponent::~ClipboardComponent()
{
    model.removeListener (this);
    rowsUpdate.cancel();
    removeDragOutFolder();
}

// Deletes the folder together with the copies in it; copySelectedForDragOut creates it again when
// it is next needed.
void ClipboardComponent::removeDragOutFolder() const
{
    const auto temp = getDragOutFolder();
    if (temp.isDirectory())
        temp.deleteRecursively();
}

juce::File ClipboardComponent::getClipboardFolder()
{
    return AppUtils::GetUserDataFolder().getChildFile ("Clipboard");
}

// Applies the same root type and limits as loadClipboard, but to bytes in memory, and leaves the
// rows shown here as they are.
std::optional<juce::ValueTree> ClipboardComponent::readIndex (const void* data, size_t size)
{
    return readBoundedValueTree (data, size, rootType, indexLimits);
}

// Ends with a usable tree whatever the outcome: the loaded one, or an empty root. Only the
// unreadable outcome blocks saving.
void ClipboardComponent::loadClipboard()
{
    // An unreadable index is kept whole beside the fresh one, for the user to recover.
    auto result = IndexFile::load (folder.getChildFile (indexFileName), rootType, indexLimits);
    // While this is set, saveClipboard fails at once, so the index on disk is not overwritten and
    // each add, delete or move is undone.
    saveBlocked = result.outcome == IndexFile::LoadOutcome::unreadable;
    clipIndex = result.outcome == IndexFile::LoadOutcome::loaded ? std::move (result.tree) : juce::ValueTree (rootType);
    if (saveBlocked)
        showFailure (juce::translate ("The clipboard's index could not be read; it is kept as it is and changes to the clipboard are not saved."));
    else if (result.outcome == IndexFile::LoadOutcome::setAside)
        showFailure (juce::translate ("The clipboard's index could not be read; it was set aside as \"%1\" and an empty clipboard was started.")
                         .replace ("%1", result.setAsideAs.getFullPathName()));
    // A fresh index is written straight away, which also creates the folder if needed. A loaded
    // index is not rewritten, and a blocked one must not be.
    if (! saveBlocked && result.outcome != IndexFile::LoadOutcome::loaded && ! saveClipboard())
        showFailure (notSavedText());
    const auto rows = static_cast<size_t> (clipIndex.getNumChildren());
    // Gives each row a blank entry so that the lists match the tree in length before any clip file
    // is read. Until reloadClipRows has run, readable is false and renaming is refused.
    records.assign (rows, {});
    icons.assign (rows, {});
    readable.assign (rows, false);
    updateContent();
}

// The checks run from left to right: when saving is blocked, not even the folder is created.
bool ClipboardComponent::saveClipboard()
{
    return ! saveBlocked && (folder.isDirectory() || folder.createDirectory())
           && IndexFile::save (folder.getChildFile (indexFileName), clipIndex);
}

// Call it after changing clipIndex and before touching the lists or deleting a file. The undo has
// to restore the tree only, since nothing else has changed by then.
bool ClipboardComponent::saveOrUndo (const std::function<void()>& undo)
{
    if (saveClipboard())
        return true;
    undo();
    showFailure (notSavedText());
    return false;
}

// Accepts any row number: getChild gives an invalid tree for one out of range, such as -1 when
// nothing is selected. The name comes from the index file, so it must carry the clip extension and
// pass storedChildFile before it is used as a path.
std::optional<juce::File> ClipboardComponent::fileOfRow (int row) const
{
    const auto child = clipIndex.getChild (row);
    if (! child.isValid() || ! child.hasProperty (filenameProperty))
        return std::nullopt;
    const auto name = child[filenameProperty].toString();
    if (! isClipFileName (name))
        return std::nullopt;
    return storedChildFile (folder, name);
}

// Rebuilds the lists from the files in index order; the tree and the selection stay as they are.
void ClipboardComponent::reloadClipRows()
{
    icons.clear();
    records.clear();
    readable.clear();
    for (int row = 0; row < clipIndex.getNumChildren(); ++row)
    {
        // A record is added even when its file is missing or does not read. Leaving it out would
        // shift the later rows onto the wrong records.
        ClipRecord record;
        const auto file = fileOfRow (row);
        const bool read = file.has_value() && file->existsAsFile() && model.readClipFile (*file, record);
        // The strip is drawn first because the next line moves the record away.
        icons.push_back (read ? makeIconStrip (record) : juce::Image());
        records.push_back (std::move (record));
        readable.push_back (read);
    }
    updateContent();
    repaint();
}

// Passes no undo manager; a failed save is taken back by the caller through saveOrUndo.
void ClipboardComponent::addIndexItem (const juce::String& fileName, int usage)
{
    juce::ValueTree item (itemType);
    item.setProperty (filenameProperty, fileName, nullptr);
    item.setProperty (usageProperty, usage, nullptr);
    clipIndex.appendChild (item, nullptr);
}

// Takes only a file directly in the clipboard folder, because the index stores the bare file name.
// A file that does not read still gets a row, without icons and marked as not readable. On false
// the tree is as before and the file is left to the caller.
bool ClipboardComponent::addClipFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getParentDirectory() != folder)
        return false;
    ClipRecord record;
    const bool read = model.readClipFile (file, record);
    addIndexItem (file.getFileName(), static_cast<int> (record.effectIds.size()));
    // The new item was appended, so the last child is the one to take back.
    if (! saveOrUndo ([this] { clipIndex.removeChild (clipIndex.getNumChildren() - 1, nullptr); }))
        return false;
    icons.push_back (read ? makeIconStrip (record) : juce::Image());
    records.push_back (std::move (record));
    readable.push_back (read);
    updateContent();
    selectClip (getNumRows() - 1);
    scrollToEnsureRowIsOnscreen (getNumRows() - 1);
    return true;
}

bool ClipboardComponent::isRowReadable (int row) const
{
    return row >= 0 && size_t (row) < readable.size() && readable[size_t (row)];
}

// Copies the file as it stands instead of writing the record out again. The copy is named after
// the clip's own name, with "Clip" as the fallback, not after its file in the clipboard folder.
// Nothing is returned when no row is selected or any step fails.
std::optional<juce::File> ClipboardComponent::copySelectedForDragOut() const
{
    const auto source = fileOfRow (clickedRow);
    if (! source.has_value() || ! source->existsAsFile())
        return std::nullopt;
    const auto temp = getDragOutFolder();
    if (! temp.createDirectory())
        return std::nullopt;
    const auto copy = nonexistentChildFile (temp, juce::String (makeSafeFileName (getSelectedName(), "Clip")), ClipFile::extension, "Clip");
    if (copy == juce::File() || ! source->copyFileTo (copy))
        return std::nullopt;
    return copy;
}

// Selects a row, or none when given -1.
void ClipboardComponent::selectClip (int row)
{
    const auto old = clickedRow;
    // Set before the table's selection changes: selectedRowsChanged then finds the same row and
    // has nothing left to do.
    clickedRow = row;
    if (row >= 0)
        selectRow (row, false, true);
    else
        deselectAllRows();
    repaintRow (old);
    repaintRow (row);
}

juce::String ClipboardComponent::getSelectedFilename() const
{
    const auto child = clipIndex.getChild (clickedRow);
    return child.isValid() ? child[filenameProperty].toString() : juce::String();
}

std::string ClipboardComponent::getSelectedName() const
{
    return clickedRow >= 0 && size_t (clickedRow) < records.size() ? records[size_t (clickedRow)].name : std::string();
}

int ClipboardComponent::getSelectedUsage() const
{
    // From the file itself: the index's figure is only a copy.
    return clickedRow >= 0 && size_t (clickedRow) < records.size()
               ? static_cast<int> (records[size_t (clickedRow)].effectIds.size())
               : 0;
}

bool ClipboardComponent::selectedClipFitsDevice() const
{
    return clickedRow >= 0 && size_t (clickedRow) < records.size() && model.clipFitsDevice (records[size_t (clickedRow)]);
}

// currentLoad is a fraction while the clip's usage is already in percent: 0.45 with a clip of 20
// gives 65. The result may exceed 100; without a selected record it is 0.
double ClipboardComponent::getSelectedLoad() const
{
    if (clickedRow < 0 || size_t (clickedRow) >= records.size())
        return 0.0;
    return double (currentLoad) * 100.0 + double (model.getClipDspUsage (records[size_t (clickedRow)]));
}

juce::Image ClipboardComponent::makeIconStrip (const ClipRecord& record) const
{
    const int w = getHeader().getColumnWidth (iconsColumn);
    const int h = getRowHeight();
    if (w <= 0 || h <= 0)
        return {};
    juce::Image image (juce::Image::ARGB, w, h, true);
    if (record.effects.empty())
        return image;

    juce::Graphics g (image);
    g.setColour (EditorPageColours::strip);
    const int yMid = static_cast<int> ((h - 6) * 0.5);

    struct Piece
    {
        juce::Image picture;
        bool unavailable = false;
        int width = 0;
    };
    std::vector<Piece> pieces;
    int total = 0;
    for (auto* fx : record.effects)
    {
        const auto id = fx->read ([] (const KfxEffectFields& f) { return f.effectId; });
        auto* installed = id != 0 ? model.installedEffects.getById (id) : nullptr;
        // An effect counts as unavailable when its id is 0xFFFFFFFF, or when it is not 0 and the
        // pedal's list lacks it or gives it a nonzero install state. An id of 0 is never looked
        // up.
        const bool missing = id == 0xFFFFFFFF
                             || (id != 0 && (installed == nullptr
                                             || installed->read ([] (const KfxEffectFields& f) { return f.installState; }) != 0));
        Piece piece;
        piece.unavailable = missing;
        const auto picture = missing ? nullptr : fx->write ([] (KfxEffectFields& f) { return f.picture.getImage(); });
        if (missing)
            piece.width = 46;
        else if (picture != nullptr && picture->isValid())
        {
            piece.picture = picture->rescaled (int (picture->getWidth() * 1.5), int (picture->getHeight() * 1.5),
                                              juce::Graphics::highResamplingQuality);
            // The 12 extra pixels are 6 of line on each side. A picture 40 wide is scaled to 60
            // and takes 72.
            piece.width = piece.picture.getWidth() + 12;
        }
        else
            piece.width = 12;
        total += id == 0xFFFFFFFF ? 99 : piece.width;
        pieces.push_back (std::move (piece));
    }

    // Becomes negative when the chain is wider than the column, which cuts it at both ends: a
    // width of 233 and a total of 300 start at -33.
    int x = static_cast<int> ((w - total) * 0.5);
    for (const auto& piece : pieces)
    {
        if (x >= w)
            break;
        // Restores origin and clip region at the end of each pass; without it the offsets of the
        // pieces would add up.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (x, 0);
        g.reduceClipRegion (0, 0, w, h);
        if (piece.unavailable)
        {
            const auto warning = EditorImages::get (EditorImages::Id::warning)
                                     .rescaled (44, 46, juce::Graphics::highResamplingQuality);
            g.drawImageAt (warning, 2, static_cast<int> ((h - 44) * 0.5), true);
            g.fillRect (0, yMid, 12, 6);
            g.fillRect (piece.width - 12, yMid, 12, 6);
        }
        else if (piece.picture.isValid())
        {
            g.drawImageAt (piece.picture, 6, static_cast<int> ((h - piece.picture.getHeight()) * 0.5), true);
            g.fillRect (0, yMid, 6, 6);
            g.fillRect (piece.width - 6, yMid, 6, 6);
        }
        else
        {
            g.fillRect (0, yMid, 12, 6);
        }
        x += piece.width;
    }
    return image;
}

int ClipboardComponent::getNumRows()
{
    return clipIndex.getNumChildren();
}

// Cells are filled one pixel short to the right and below, which leaves the grid lines between
// them.
void ClipboardComponent::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool isSelected)
{
    auto& columns = getHeader();
    g.setColour (EditorPageColours::cell);
    for (int c = 0; c < columns.getNumColumns (true); ++c)
    {
        const auto bounds = columns.getColumnPosition (c);
        g.fillRect (bounds.getX(), 0, bounds.getWidth() - 1, height - 1);
    }
    g.setColour (EditorPageColours::mark);
    if (isSelected)
        g.drawRect (0, 0, width - 1, height - 1, 2);
    // The mark lies at the lower edge of the row before the gap: insertion index 3 is drawn under
    // row 2.
    if (dragOver && row == insertionIndex - 1)
        g.fillRect (0, height - 3, width, 2);
}

void ClipboardComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    // The row count comes from the tree, which may briefly be ahead of the records, as while
    // addClipFile is saving.
    if (row < 0 || row >= getNumRows() || size_t (row) >= records.size())
        return;
    const auto& record = records[size_t (row)];
    const bool faded = model.isClipIncompatible (record);
    const auto ink = juce::Colours::black.withAlpha (faded ? 0.3f : 1.0f);
    switch (columnId)
    {
        case numberColumn:
            g.setFont (getAppFont (juce::Font::bold, 20.0f));
            g.setColour (ink);
            g.drawText (rowNumber (row), 8, 0, width - 16, height, juce::Justification::centred);
            break;
        case nameColumn:
        {
            g.setFont (getAppFont (juce::Font::bold, 20.0f));
            g.setColour (ink);
            g.drawFittedText (juce::String (record.name), 12, 0, width - 24, height, juce::Justification::centredLeft, 1, 0.7f);
            const auto load = model.getClipDspUsage (record);
            g.setFont (getAppFont (juce::Font::bold, 13.0f));
            // The figure shown is the clip's own load, but the colour judges the sum with the
            // current load. At a currentLoad of 0.7, a clip of 35 shows "35%" in the overload
            // colour, as the sum is 105; exactly 100 is not yet overload.
            g.setColour (double (currentLoad) * 100.0 + double (load) > 100.0 ? EditorPageColours::overload
                                                                              : EditorPageColours::loadText);
            g.drawText (juce::String (juce::roundToInt (load)) + "%", 12, 42, 80, 16, juce::Justification::centredLeft, true);
            break;
        }
        case iconsColumn:
            if (size_t (row) < icons.size() && icons[size_t (row)].isValid())
            {
                g.setOpacity (faded ? 0.3f : 1.0f);
                g.drawImageAt (icons[size_t (row)], 0, 0);
            }
            break;
        default:
            break;
    }
}

void ClipboardComponent::cellClicked (int row, int, const juce::MouseEvent& event)
{
    selectClip (row);
    if (event.mods.isPopupMenu())
        showDeleteMenu (row);
}

// The menu returns at once and answers later, when the component may be gone or the rows may have
// moved. The callback therefore holds a SafePointer and the tree item, not the row number.
void ClipboardComponent::showDeleteMenu (int row)
{
    const auto item = clipIndex.getChild (row);
    if (! item.isValid())
        return;
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (deleteItem, juce::translate ("Delete"));
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safe = juce::Component::SafePointer<ClipboardComponent> (this), item] (int result)
                        {
                            if (safe != nullptr)
                                safe->deleteRow (result, item);
                        });
}

void ClipboardComponent::deleteRow (int menuResult, const juce::ValueTree& item)
{
    // Looks the row up afresh; it is -1 if the item has left the index since the menu opened.
    const int row = clipIndex.indexOf (item);
    if (menuResult != deleteItem || row < 0)
        return;
    // The file goes only once the index no longer names it.
    const auto file = fileOfRow (row);
    // The file was looked up before this, while the row still led to its name. The undo puts the
    // same item back at the same place.
    clipIndex.removeChild (row, nullptr);
    if (! saveOrUndo ([this, row, item] { clipIndex.addChild (item, row, nullptr); }))
        return;
    if (file.has_value() && file->existsAsFile())
        file->deleteFile();
    records.erase (records.begin() + row);
    icons.erase (icons.begin() + row);
    readable.erase (readable.begin() + row);
    updateContent();
    selectClip (-1);
}

void ClipboardComponent::cellDoubleClicked (int row, int columnId, const juce::MouseEvent&)
{
    if (columnId != nameColumn || row < 0 || size_t (row) >= records.size())
        return;
    const auto item = clipIndex.getChild (row);
    const auto column = getHeader().getColumnPosition (getHeader().getIndexOfColumnId (nameColumn, true));
    const auto rowArea = getRowPosition (row, true);
    // The table gives the column's x and width, and the row gives y and height; one pixel is left
    // free for the grid lines, as in paintRowBackground.
    nameEditor->beginEdit (row, juce::String (records[size_t (row)].name),
                           { column.getX(), rowArea.getY(), column.getWidth() - 1, rowArea.getHeight() - 1 },
                           [this, item] (int, const juce::String& text)
                           {
                               // The row may have changed while the name was being edited, so the
                               // item decides which clip is renamed. If it was deleted meanwhile,
                               // the text is dropped.
                               const int current = clipIndex.indexOf (item);
                               if (current >= 0)
                                   renameSelected (nameColumn, current, text);
                           });
}

// Changes the name inside the clip; its file name stays, so the index needs no saving.
void ClipboardComponent::renameSelected (int columnId, int row, const juce::String& text)
{
    if (columnId != nameColumn || row < 0 || size_t (row) >= records.size())
        return;
    // A record that did not read would write an empty clip over the file.
    const auto file = fileOfRow (row);
    if (! readable[size_t (row)] || ! file.has_value() || ! file->existsAsFile())
    {
        showFailure (juce::translate ("The clip could not be renamed: its file could not be read."));
        return;
    }
    // Works on a copy, so a failed write leaves the record with the old name. Success means that
    // writeClipFile returns the very file it was given.
    auto renamed = records[size_t (row)];
    renamed.name = text.toStdString();
    if (model.writeClipFile (*file, renamed) != *file)
    {
        showFailure (juce::translate ("The clip could not be renamed: its file could not be written."));
        repaintRow (row);
        return;
    }
    records[size_t (row)] = std::move (renamed);
    repaintRow (row);
}

// The same text serves every row. The row being dragged is taken from clickedRow in itemDragEnter.
juce::var ClipboardComponent::getDragSourceDescription (const juce::SparseSet<int>&)
{
    return dragDescription;
}

// Follows selection changes that did not come through selectClip, such as those made with the
// keyboard.
void ClipboardComponent::selectedRowsChanged (int lastRow)
{
    // The selection and the row the editor page reads are one.
    if (lastRow != clickedRow)
    {
        const auto old = clickedRow;
        clickedRow = lastRow;
        repaintRow (old);
    }
}

void ClipboardComponent::paintOverChildren (juce::Graphics& g)
{
    juce::TableListBox::paintOverChildren (g);
    if (fileDragOver)
    {
        g.setColour (EditorPageColours::mark);
        g.drawRect (getViewport()->getBounds(), 2);
    }
}

bool ClipboardComponent::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString() == dragDescription;
}

void ClipboardComponent::itemDragEnter (const SourceDetails& details)
{
    dragOver = true;
    // Holds the item itself, so that the drop still finds the right clip if its row number changes
    // during the drag.
    draggedItem = clipIndex.getChild (clickedRow);
    insertionIndex = getInsertionIndexForPosition (details.localPosition.x, details.localPosition.y);
    repaint();
}

void ClipboardComponent::itemDragMove (const SourceDetails& details)
{
    const auto index = getInsertionIndexForPosition (details.localPosition.x, details.localPosition.y);
    if (index != insertionIndex)
    {
        insertionIndex = index;
        repaint();
    }
}

void ClipboardComponent::itemDragExit (const SourceDetails&)
{
    resetDragState();
}

// Serves both kinds of drag, whether left or dropped.
void ClipboardComponent::resetDragState()
{
    dragOver = false;
    fileDragOver = false;
    insertionIndex = -1;
    draggedItem = {};
    repaint();
}

void ClipboardComponent::itemDropped (const SourceDetails&)
{
    // Must come before the reset, which clears the item and the insertion index.
    moveRow (draggedItem, insertionIndex);
    resetDragState();
}

// The insertion index names a gap between rows, from 0 to the number of rows. A drop outside that
// range, or of an item no longer in the index, changes nothing.
void ClipboardComponent::moveRow (const juce::ValueTree& item, int insertion)
{
    const int s = clipIndex.indexOf (item);
    const int rows = clipIndex.getNumChildren();
    if (s < 0 || insertion < 0 || insertion > rows)
        return;
    // Taking the row out moves the later ones up by one, so a gap below it is counted one less.
    // Moving row 1 to gap 4 gives target 3; moving row 3 to gap 1 gives target 1.
    const int target = s < insertion ? insertion - 1 : insertion;
    clipIndex.moveChild (s, target, nullptr);
    if (! saveOrUndo ([this, s, target] { clipIndex.moveChild (target, s, nullptr); }))
        return;
    // Removes before inserting, because the target is counted without the moved row.
    const auto move = [s, target] (auto& list)
    {
        auto value = std::move (list[size_t (s)]);
        list.erase (list.begin() + s);
        list.insert (list.begin() + target, std::move (value));
    };
    move (records);
    move (icons);
    auto flag = readable[size_t (s)];
    readable.erase (readable.begin() + s);
    readable.insert (readable.begin() + target, flag);
    updateContent();
    selectClip (-1);
    repaint();
}

// Accepts exactly one file, and judges it by its name alone; whether it is a regular file is
// checked at the drop.
bool ClipboardComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && isClipFileName (files[0]);
}

void ClipboardComponent::fileDragEnter (const juce::StringArray&, int x, int y)
{
    fileDragOver = true;
    insertionIndex = getInsertionIndexForPosition (x, y);
    repaint();
}

void ClipboardComponent::fileDragMove (const juce::StringArray&, int x, int y)
{
    const auto index = getInsertionIndexForPosition (x, y);
    if (index != insertionIndex)
    {
        insertionIndex = index;
        repaint();
    }
}

void ClipboardComponent::fileDragExit (const juce::StringArray&)
{
    resetDragState();
}

// Copies the dropped file into the clipboard folder and adds a row for the copy, so the source
// stays where it is. The row goes to the end, whatever the drop position. If the row cannot be
// added, the copy is deleted again.
void ClipboardComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag (files))
    {
        const juce::File source (files[0]);
        const auto stem = makeSafeFileName (source.getFileNameWithoutExtension().toStdString(), "Clip");
        // Never over a clip that is there already.
        const auto copy = nonexistentChildFile (folder, juce::String (stem) + "_" + juce::String (juce::Time::currentTimeMillis()),
                                                ClipFile::extension, "Clip");
        if (! isRegularFile (source) || copy == juce::File() || ! source.copyFileTo (copy))
            showFailure (juce::translate ("The clip file could not be copied into the clipboard."));
        else if (! addClipFile (copy))
            copy.deleteFile(); // no row names it
    }
    // Clears the selection that addClipFile made; selectedRowsChanged then sets clickedRow to -1
    // as well.
    deselectAllRows();
    resetDragState();
}

// The icon strips depend on the pedal's installed effects, so the rows are built again. The work
// is posted to rowsUpdate, which the destructor can cancel.
void ClipboardComponent::deviceStateChanged()
{
    rowsUpdate.post();
}

void ClipboardComponent::deviceContentsChanged()
{
    rowsUpdate.post();
}
