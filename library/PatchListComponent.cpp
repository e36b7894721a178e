#include "library/PatchListComponent.h"

#include "device/TN.h"
#include "library/ChangeDevicePatchNameComment.h"
#include "library/EditableLabelCellComponent.h"
#include "library/LibraryImages.h"
#include "library/PatchListColours.h"
#include "library/PatchNameText.h"
#include "library/PatchPoolLink.h"
#include "library/PatchPropertiesComponent.h"
#include "library/PatchReorder.h"
#include "library/PatchTableReads.h"
#include "library/PedalJob.h"
#include "library/ReplaceAllDevicePatchesUndoAction.h"
#include "library/SavePatchDialogComponent.h"
#include "library/WritePatchesToDeviceUndoAction.h"
#include "ui/AppFonts.h"
#include "ui/AppUndoManager.h"
#include "ui/DeviceStateOverlay.h"
#include "ui/DialogLauncher.h"
#include "ui/Palette.h"
#include "ui/TNDialogComponent.h"

#include <iostream>
#include <limits>

namespace
{
    constexpr int dialogWidth = 352;
    constexpr int saveDialogHeight = 124;
    constexpr int propertiesDialogHeight = 347;
    constexpr int importDialogHeight = 124;

    // Looks at the ending of the path alone, in upper or lower case, so "Lead.KPTC" passes; the
    // file itself is not opened here.
    bool isPatchFileName (const juce::String& path)
    {
        return path.endsWithIgnoreCase (".kptc");
    }

    bool isPoolDrag (const juce::var& description)
    {
        return description == PatchListComponent::poolItemDragDescription
            || description == PatchListComponent::poolGroupDragDescription;
    }

    // A SparseSet stores ranges, but size() counts single values and [i] gives the i-th in
    // ascending order, so the ranges 2-3 and 7 become the list 2, 3, 7.
    std::vector<int> selectedRowList (const juce::SparseSet<int>& selection)
    {
        std::vector<int> list;
        for (int i = 0; i < selection.size(); ++i)
            list.push_back (selection[i]);
        return list;
    }
}

PatchListComponent::PatchListComponent (bool editor, TN& device)
    : juce::TableListBox ({}, nullptr),
      model (device),
      editorMode (editor),
      millisecondClock ([] { return juce::Time::getMillisecondCounter(); }),
      notificationUpdate ([this] { handleNotifications(); })
{
    setModel (this);
    setHeaderHeight (headerHeight);
    setRowHeight (rowHeightPixels);
    setMultipleSelectionEnabled (true);
    getHeader().setStretchToFitActive (true);

    const auto columnFlags = juce::TableHeaderComponent::visible;
    // Number and name have equal minimum and maximum widths, so they stay at 128 and 192 pixels
    // and the stretching falls to the comment column.
    getHeader().addColumn (juce::translate ("Patch Number"), numberColumn, 128, 128, 128, columnFlags);
    getHeader().addColumn (juce::translate ("Patch Name"), nameColumn, 192, 192, 192, columnFlags);
    getHeader().addColumn (juce::translate ("Comment"), commentColumn, 400, 200, 4000,
                           columnFlags | juce::TableHeaderComponent::resizable);

    // The pedal may be connected already when the list is built, so the first rows are read here
    // instead of waiting for a notification.
    shownState = model.getState();
    if (model.isConnected())
        refreshRows();
    model.addListener (this);
}

PatchListComponent::~PatchListComponent()
{
    // The order matters: with the listener removed no new update is posted, and cancel() then
    // drops one already posted, whose callback holds a plain `this`.
    model.removeListener (this);
    notificationUpdate.cancel();
    if (importDialog != nullptr)
        importDialog->exitModalState (0);
}

void PatchListComponent::setMillisecondClock (std::function<uint32_t()> clock)
{
    millisecondClock = std::move (clock);
}

// ---- Rows ---------------------------------------------------------------------------------------

void PatchListComponent::refreshRows()
{
    rows.clear();
    shownState = model.getState();
    // Rows exist only while the pedal is connected (a refresh that a disconnect overtook keeps none).
    if (shownState == DeviceState::Connected || shownState == DeviceState::UpgradingFx)
    {
        auto listing = PatchTableReads::copyListing (model);
        patchesPerBank = listing.patchesPerBank;
        rows.reserve (listing.lines.size());
        for (auto& line : listing.lines)
            rows.push_back ({ std::move (line.name), std::move (line.comment), line.needsEffects, juce::String (line.numberText) });
    }
    updateContent();
    fitColumnsToView();
    repaint();
}

void PatchListComponent::fitColumnsToView()
{
    // The header is stretched to the width that rows have; the vertical scroll bar takes some of it
    // when more rows come than the list shows, and the rows would otherwise scroll sideways.
    auto& tableHeader = getHeader();
    const auto before = tableHeader.getTotalWidth();
    tableHeader.resizeAllColumnsToFit (getVisibleContentWidth());
    // The table hears of the new widths later; the rows take them now.
    if (tableHeader.getTotalWidth() != before)
        setMinimumContentWidth (tableHeader.getTotalWidth());
}

int PatchListComponent::getNumRows()
{
    return static_cast<int> (rows.size());
}

// ---- Painting -----------------------------------------------------------------------------------

void PatchListComponent::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowSelected)
{
    // The list may ask for rows past the last one to fill its visible area; those stay blank.
    if (row < 0 || row >= getNumRows())
        return;

    // getColumnPosition() takes the column's place, counted from 0, and not the ColumnIds value,
    // which starts at 1.
    auto& tableHeader = getHeader();
    const auto numberCell = tableHeader.getColumnPosition (0);
    const auto nameCell = tableHeader.getColumnPosition (1);
    const auto commentCell = tableHeader.getColumnPosition (2);

    // With 4 patches per bank, row 41 lies in bank 10, which wraps to colour 0, and being odd it
    // takes bankOdd[0]. The 4 pixels left free at the right and bottom form the gaps between
    // cells.
    g.setColour (PatchListColours::bankColour (row, patchesPerBank));
    g.fillRect (numberCell.getX(), 0, numberCell.getWidth() - 4, height - 4);
    g.fillRect (nameCell.getX(), 0, nameCell.getWidth() - 4, height - 4);

    if (rows[static_cast<size_t> (row)].needsEffects)
    {
        // The sign is drawn at half its pixel size. Its left edge, 144, is 16 pixels into the name
        // column, which starts at 128, and so falls in the 32-pixel border that the name's label
        // keeps free.
        const auto sign = LibraryImages::warningSign();
        g.drawImage (sign, { 144.0f, 20.0f, sign.getWidth() * 0.5f, sign.getHeight() * 0.5f });
    }

    if ((row & 1) != 0)
    {
        g.setColour (PatchListColours::oddCommentCell);
        g.fillRect (commentCell.getX(), 0, commentCell.getWidth() - 4, height);
    }

    // Set outside the test for selection because the drop marks below use the same colour on rows
    // that are not selected.
    g.setColour (PatchListColours::selectionOutline);
    if (rowSelected)
        g.drawRect (0, 0, width - 1, height - 4, 2);

    if (! dragOver || insertionIndex < 0)
        return;

    if (dragCount > 0)
    {
        // The places a drop would overwrite.
        if (row >= insertionIndex - 1 && row <= insertionIndex - 2 + dragCount)
            g.drawRect (0, 0, width - 1, height - 4, 2);
    }
    else
    {
        // Gap k is marked under row k - 1, in the strip below the coloured cells. Gap 0 has no row
        // above it, so it is marked at the top of row 0 instead.
        if (row == insertionIndex - 1)
            g.fillRect (0, height - 3, width, 2);
        if (insertionIndex == 0 && row == 0)
            g.fillRect (0, 0, width, 2);
    }
}

void PatchListComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int, bool)
{
    // Name and comment are shown by the components from refreshComponentForCell(), so only the
    // number is painted as text.
    if (columnId != numberColumn || row < 0 || row >= getNumRows())
        return;

    g.setFont (getAppFont (juce::Font::bold, 27.0f));
    g.setColour (PatchListColours::numberText);
    g.drawText (rows[static_cast<size_t> (row)].number, 8, 0, width - 16, getRowHeight(), juce::Justification::centred, true);
}

juce::Component* PatchListComponent::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    if (columnId == numberColumn || row < 0 || row >= getNumRows())
    {
        // The list deletes a component it gets nothing back for.
        return nullptr;
    }

    auto* cell = dynamic_cast<EditableLabelCellComponent*> (existing);
    if (cell != nullptr && (cell->getRow() != row || cell->getColumnId() != columnId))
        commitMovedEdit (*cell);
    if (cell == nullptr)
    {
        // The list owns the component it is given, and deletes one it no longer uses.
        cell = std::make_unique<EditableLabelCellComponent> (*this).release();
    }

    const auto& patch = rows[static_cast<size_t> (row)];
    if (columnId == nameColumn)
    {
        cell->setCell (row, columnId, 10);
        cell->setFont (getAppFont (juce::Font::bold, 27.0f));
        cell->setColour (juce::Label::textColourId, PatchListColours::nameText);
        cell->setColour (juce::Label::textWhenEditingColourId, PatchListColours::nameEditingText);
        cell->setColour (juce::Label::backgroundWhenEditingColourId, PatchListColours::nameEditingBackground);
        cell->setBorderSize ({ 10, 32, 10, 32 });
        if (! cell->isBeingEdited())
            cell->setText (PatchNameText::toText (patch.name), juce::dontSendNotification);
    }
    else
    {
        cell->setCell (row, columnId, 200);
        cell->setFont (getAppFont (juce::Font::plain, 15.0f));
        cell->setColour (juce::Label::textColourId, PatchListColours::commentText);
        cell->setColour (juce::Label::textWhenEditingColourId, PatchListColours::commentEditingText);
        cell->setColour (juce::Label::backgroundWhenEditingColourId, PatchListColours::commentEditingBackground);
        cell->setBorderSize ({ 10, 16, 10, 16 });
        cell->setJustificationType (juce::Justification::topLeft);
        if (! cell->isBeingEdited())
            cell->setText (juce::String::fromUTF8 (patch.comment.c_str()), juce::dontSendNotification);
    }
    return cell;
}

void PatchListComponent::paintOverChildren (juce::Graphics& g)
{
    // Painted after the children, so the overlay covers the cell components too. It follows
    // shownState, the state the rows were last matched to; during UpgradingFx the rows remain
    // under it.
    if (shownState != DeviceState::Connected)
        drawDeviceStateOverlay (g, getWidth(), getHeight(), shownState);
}

juce::ScaledImage PatchListComponent::createSnapshotOfRows (const juce::SparseSet<int>& selection, int& x, int& y)
{
    juce::Rectangle<int> area;
    std::vector<juce::Component*> shown;
    // Rows scrolled out of sight may have no component and are skipped, so the drag image shows
    // only the selected rows that are on screen.
    for (int i = 0; i < selection.size(); ++i)
        if (auto* rowComponent = getComponentForRowNumber (selection[i]))
        {
            shown.push_back (rowComponent);
            area = area.getUnion (getLocalArea (rowComponent, rowComponent->getLocalBounds()));
        }

    // Clipping to the list keeps half-hidden rows from enlarging the image. x and y are set even
    // when nothing is left, so the caller gets defined values with the empty image.
    area = area.getIntersection (getLocalBounds());
    x = area.getX();
    y = area.getY();
    if (area.isEmpty())
        return {};

    juce::Image snapshot (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    for (auto* rowComponent : shown)
    {
        juce::Graphics g (snapshot);
        // Moves the origin to the row's place within the image. With an unscrolled list, rows 0
        // and 2 start at y 35 and 147, so row 2 is drawn at 112 and the unselected row 1 leaves a
        // transparent band.
        g.setOrigin (getLocalPoint (rowComponent, juce::Point<int>()) - area.getPosition());
        if (g.reduceClipRegion (rowComponent->getLocalBounds()))
        {
            // The layer fades the finished row as a whole to 30 percent; fading each element alone
            // would let the background show through the text.
            g.beginTransparencyLayer (0.3f);
            rowComponent->paintEntireComponent (g, false);
            g.endTransparencyLayer();
        }
    }
    return juce::ScaledImage (snapshot);
}

// ---- Clicks, keys, selection --------------------------------------------------------------------

void PatchListComponent::cellClicked (int row, int, const juce::MouseEvent& e)
{
    listBoxItemClicked (row, e);
}

void PatchListComponent::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // Both rows are repainted, the one left and the one entered. currentRow has to be set before
    // the menu opens, because its "Properties..." item reads it later.
    const auto previous = currentRow;
    currentRow = row;
    repaintRow (previous);
    repaintRow (row);

    if (e.mods.isPopupMenu() && ! editorMode)
        showPopupMenu (row);
}

bool PatchListComponent::keyPressed (const juce::KeyPress& key)
{
    if (editorMode)
    {
        const auto now = millisecondClock();
        // Unsigned subtraction stays right when the counter wraps: from 4294967000 to 1704 the gap
        // is 2000, which is still too short. An ignored key is reported as handled and does not
        // restart the wait, so a key held down gets through from time to time.
        if (now - lastKeyTime.load() < keyRepeatGapMs)
            return true;
        lastKeyTime = now;
    }
    return juce::TableListBox::keyPressed (key);
}

void PatchListComponent::selectedRowsChanged (int row)
{
    if (row < 0 || row >= PatchTableReads::patchCount (model))
        return;

    if (editorMode)
    {
        const PedalBinding binding (model);
        const auto select = [this, binding, row]
        {
            if (! binding.holds())
                return;
            if (auto patch = PatchTableReads::copyPatch (model, row))
                model.SelectEditingPatch (&*patch, false);
            repaint();
        };

        if (model.hasUnsavedChanges() && ! model.autoSave.load())
        {
            askToSave ([this, select, binding] (SaveAnswer answer)
            {
                // A save that failed keeps the edits and the patch being edited.
                if (answer == SaveAnswer::failed)
                {
                    selectEditingRowQuietly();
                    return;
                }
                if (answer == SaveAnswer::declined && binding.holds())
                    model.discardEditingChanges();
                select();
            });
        }
        else
        {
            select();
        }
    }
    else
    {
        if (auto patch = PatchTableReads::copyPatch (model, row))
            model.SelectPatch (&*patch);
        sendChangeMessage();
    }
    selectedRow = row;
}

juce::var PatchListComponent::getDragSourceDescription (const juce::SparseSet<int>&)
{
    // The list starts no drag for a void description, so rows cannot be dragged in editor mode.
    return editorMode ? juce::var() : juce::var (rowsDragDescription);
}

void PatchListComponent::listWasScrolled() {}

void PatchListComponent::selectEditingPatchRow (bool reselect)
{
    if (! editorMode)
        return;

    // Widened to 64 bits before the comparison, so an unsigned index such as 4294967295 counts as
    // past the last row and does not turn into -1.
    const auto editingIndex = static_cast<int64_t> (PatchTableReads::editingIndex (model));
    if (editingIndex >= getNumRows())
        return;

    const auto index = static_cast<int> (editingIndex);
    // selectRow() tells the model nothing about a row that is already selected, so the handler is
    // called directly to send the patch to the device again.
    if (reselect && currentRow >= 0 && currentRow == getSelectedRow (0))
    {
        selectedRowsChanged (index);
        return;
    }

    currentRow = juce::jmin (index, getNumRows() - 1);
    // When this changes the selection it runs selectedRowsChanged(), so the move can ask about
    // unsaved edits just as a click does.
    juce::ListBox::selectRow (currentRow);
    scrollToEnsureRowIsOnscreen (currentRow);
}

void PatchListComponent::clearSelection()
{
    if (! editorMode)
        return;

    // Any thread: the work is done on the message thread.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PatchListComponent> (this)]
    {
        if (auto* list = safeThis.getComponent())
        {
            list->currentRow = -1;
            // This leads to selectedRowsChanged() with row -1, which returns early, so selectedRow
            // is not cleared along with currentRow.
            list->deselectAllRows();
        }
    });
}

// ---- "Save Changes" -----------------------------------------------------------------------------

void PatchListComponent::saveChanges (std::function<void (bool)> answer)
{
    askToSave ([answer = std::move (answer)] (SaveAnswer given)
    {
        if (answer != nullptr)
            answer (given == SaveAnswer::saved);
    });
}

void PatchListComponent::askToSave (std::function<void (SaveAnswer)> answer)
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();

    // Given on the message thread, and only while the list exists.
    auto reply = [safeThis = juce::Component::SafePointer<PatchListComponent> (this), answer = std::move (answer)] (SaveAnswer given)
    {
        if (safeThis.getComponent() != nullptr && answer != nullptr)
            answer (given);
    };

    // After OK the save's own end answers; the user hears of a save that did not happen.
    auto saveEnded = [reply] (bool saved)
    {
        if (! saved)
            TNDialogComponent::postNotice (juce::translate ("The patch could not be saved."), juce::translate ("VORN Tonvara"));
        juce::MessageManager::callAsync ([reply, saved] { reply (saved ? SaveAnswer::saved : SaveAnswer::failed); });
    };

    // The row last selected; before any, the patch being edited.
    auto source = selectedRow;
    if (source < 0 || source >= PatchTableReads::patchCount (model))
        source = static_cast<int> (juce::jmin<uint32_t> (PatchTableReads::editingIndex (model), std::numeric_limits<int>::max()));
    auto content = std::make_unique<SavePatchDialogComponent> (source, model, std::move (saveEnded));
    content->setSize (dialogWidth, saveDialogHeight);
    auto* window = launchDialogWindow (std::move (content), juce::translate ("Save Changes"), Palette::background,
                                       true, false);
    if (window == nullptr)
    {
        reply (SaveAnswer::declined);
        return;
    }

    // Cancel, Escape, or a close from outside; OK is answered by the save itself.
    juce::ModalComponentManager::getInstance()->attachCallback (window, juce::ModalCallbackFunction::create (
        [reply] (int result)
        {
            if (result == 0)
                reply (SaveAnswer::declined);
        }));
}

void PatchListComponent::selectEditingRowQuietly()
{
    const auto editing = static_cast<int64_t> (PatchTableReads::editingIndex (model));
    if (editing >= getNumRows())
        return;

    const auto row = static_cast<int> (editing);
    juce::SparseSet<int> selection;
    selection.addRange ({ row, row + 1 });
    setSelectedRows (selection, juce::dontSendNotification);
    currentRow = row;
    selectedRow = row;
}

void PatchListComponent::cellTextEdited (int columnId, int row, const juce::String& text)
{
    if (row < 0 || row >= getNumRows())
        return;

    const auto& patch = rows[static_cast<size_t> (row)];
    if (columnId == nameColumn)
    {
        changeNameComment (row, text, juce::String::fromUTF8 (patch.comment.c_str()), editorMode);
        return;
    }
    if (columnId != commentColumn)
        return;

    const auto name = PatchNameText::toText (patch.name);
    if (editorMode && model.hasUnsavedChanges())
    {
        if (model.autoSave.load())
        {
            queuePedalJob (PedalBinding (model), "Save patch", [] (TN& device) { device.Save (TN::SaveCommand::SaveWrite, -1); });
        }
        else
        {
            const PedalBinding binding (model);
            askToSave ([this, binding, row, name, text] (SaveAnswer answer)
            {
                if (answer != SaveAnswer::saved || ! binding.holds())
                {
                    refreshRows(); // the cell shows the former comment again
                    return;
                }
                changeNameComment (row, name, text, false);
            });
            return;
        }
    }
    changeNameComment (row, name, text, false);
}

void PatchListComponent::commitMovedEdit (EditableLabelCellComponent& cell)
{
    // The list is laying out its rows: the edit is closed now and committed to the cell it began in
    // once the layout is done.
    const auto typed = cell.closeEditorKeepingText();
    if (! typed.has_value())
        return;

    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PatchListComponent> (this), binding = PedalBinding (model),
                                      columnId = cell.getColumnId(), row = cell.getRow(), text = *typed]
    {
        if (auto* list = safeThis.getComponent(); list != nullptr && binding.holds())
            list->cellTextEdited (columnId, row, text);
    });
}

void PatchListComponent::changeNameComment (int row, const juce::String& name, const juce::String& comment, bool nameOnly)
{
    auto& undo = getUndoManager();
    // Each edit opens its own transaction, so one Undo takes back one edit. The undo manager owns
    // the released action from then on.
    undo.beginNewTransaction();
    undo.perform (std::make_unique<ChangeDevicePatchNameComment> (row, name, comment, nameOnly, model).release());
    refreshRows();
}

// ---- Context menu and properties ----------------------------------------------------------------

void PatchListComponent::showPopupMenu (int row)
{
    const bool canRead = patchPool != nullptr && patchPool->getNumSelectedPatches() > 0;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (1, juce::translate ("Save to Patch Pool"));
    menu.addItem (2, juce::translate ("Read from Patch Pool"), canRead);
    menu.addItem (3, juce::translate ("Undo"), getUndoManager().canUndo());
    menu.addItem (4, juce::translate ("Properties..."));

    const PedalBinding binding (model);
    // At the pointer, in the list's look and scale.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                        [safeThis = juce::Component::SafePointer<PatchListComponent> (this), row, binding] (int result)
                        {
                            if (auto* list = safeThis.getComponent(); list != nullptr && binding.holds())
                                list->menuItemChosen (result, row);
                        });
}

void PatchListComponent::menuItemChosen (int result, int row)
{
    switch (result)
    {
        case 1:
        {
            if (patchPool == nullptr)
                return;
            // Copies all selected rows, whereas item 2 writes from the clicked row onwards.
            patchPool->addPatches (PatchTableReads::copyPatches (model, selectedRowList (getSelectedRows())), -1, false, {});
            return;
        }
        case 2:
            // The row is checked again because the table may have shrunk while the menu was open.
            if (patchPool == nullptr || row < 0 || row >= PatchTableReads::patchCount (model))
                return;
            patchPool->writeSelectedToDevice (row);
            refreshRows();
            return;
        case 3:
            getUndoManager().undo();
            refreshRows();
            return;
        case 4:
            showPatchProperties();
            return;
        default:
            return;
    }
}

void PatchListComponent::showPatchProperties()
{
    const auto row = currentRow;
    auto copy = PatchTableReads::copyPatch (model, row);
    if (! copy.has_value())
        return;

    // Shared because the dialog's content works on this object by reference while the callback
    // reads it after the dialog has ended.
    auto patch = std::make_shared<DevicePatch> (std::move (*copy));
    auto content = std::make_unique<PatchPropertiesComponent> (*patch, model);
    content->setSize (dialogWidth, propertiesDialogHeight);
    auto* window = launchDialogWindow (std::move (content), juce::translate ("Patch Properties"), Palette::background,
                                       true, false);
    if (window == nullptr)
        return;

    const PedalBinding binding (model);
    // The callback keeps the copy that the dialog edits; it outlives the dialog's content.
    juce::ModalComponentManager::getInstance()->attachCallback (window, juce::ModalCallbackFunction::create (
        [safeThis = juce::Component::SafePointer<PatchListComponent> (this), patch, row, binding] (int result)
        {
            auto* list = safeThis.getComponent();
            if (list == nullptr || result == 0 || ! binding.holds())
                return;
            // Name and comment go in together, so one Undo restores both.
            list->changeNameComment (row, PatchNameText::toText (patch->name),
                                     juce::String::fromUTF8 (patch->comment.c_str()), false);
        }));
}

// ---- Drag and drop ------------------------------------------------------------------------------

bool PatchListComponent::acceptsDrops() const
{
    // Stricter than refreshRows(): during UpgradingFx rows are shown but drops are refused.
    return model.getState() == DeviceState::Connected && ! editorMode;
}

bool PatchListComponent::isInterestedInDragSource (const SourceDetails& details)
{
    return acceptsDrops() && (details.description == rowsDragDescription || isPoolDrag (details.description));
}

void PatchListComponent::beginDrag (int x, int y, int count)
{
    dragOver = true;
    // The count chooses the mark: 0 stands for moved rows and draws a line in the gap, a higher
    // count outlines the rows to be overwritten.
    dragCount = count;
    insertionIndex = getInsertionIndexForPosition (x, y);
    dragBinding.emplace (model);
    repaint();
}

void PatchListComponent::moveDrag (int x, int y)
{
    // Up and down only: the columns fit the width.
    if (auto* view = getViewport())
        view->autoScroll (view->getWidth() / 2, view->getLocalPoint (this, juce::Point<int> (x, y)).y, 20, 10);

    const auto index = getInsertionIndexForPosition (x, y);
    if (index != insertionIndex)
    {
        insertionIndex = index;
        repaint();
    }
}

void PatchListComponent::resetDrag()
{
    dragOver = false;
    dragCount = 0;
    insertionIndex = -1;
    dragBinding.reset();
    repaint();
}

void PatchListComponent::finishDrop()
{
    // After a drop a row number may stand for another patch, so the old selection is given up.
    // This runs for refused drops too, which clears the marks.
    deselectAllRows();
    resetDrag();
    refreshRows();
}

void PatchListComponent::itemDragEnter (const SourceDetails& details)
{
    const auto count = isPoolDrag (details.description) && patchPool != nullptr ? patchPool->getNumSelectedPatches() : 0;
    beginDrag (details.localPosition.x, details.localPosition.y, count);
}

void PatchListComponent::itemDragMove (const SourceDetails& details)
{
    moveDrag (details.localPosition.x, details.localPosition.y);
}

void PatchListComponent::itemDragExit (const SourceDetails&)
{
    resetDrag();
}

void PatchListComponent::itemDropped (const SourceDetails& details)
{
    // The gap is taken again where the drop happened, and the drop is made only on the pedal and
    // connection the drag began on.
    const auto index = getInsertionIndexForPosition (details.localPosition.x, details.localPosition.y);
    // Read before finishDrop(), which resets the binding. A drag without a binding makes no drop
    // here, unlike in filesDropped().
    const bool sameConnection = dragBinding.has_value() && dragBinding->holds();

    if (sameConnection && acceptsDrops())
    {
        if (isPoolDrag (details.description))
        {
            // Gap 5 writes from row 4, the first row outlined during the drag; gap 0 writes
            // nothing.
            if (index > 0 && patchPool != nullptr)
                patchPool->writeSelectedToDevice (index - 1);
        }
        else if (details.description == rowsDragDescription)
        {
            reorderRows (index);
        }
    }
    finishDrop();
}

void PatchListComponent::reorderRows (int index)
{
    const auto table = PatchTableReads::copyAllPatches (model);
    // Rows built from another table than the present one are stale.
    if (table.size() != rows.size())
        return;

    std::vector<std::string> lines;
    // An empty result means there is no new order to apply, and no undo transaction is opened for
    // it.
    auto reordered = reorderPatches (table, selectedRowList (getSelectedRows()), index, &lines);
    if (! reordered.has_value())
        return;

    for (const auto& line : lines)
        std::cout << line << "\n";
    std::cout.flush();

    auto& undo = getUndoManager();
    undo.beginNewTransaction();
    // The whole table is replaced by one action, so a single Undo brings the former order back
    // however many rows moved.
    undo.perform (std::make_unique<ReplaceAllDevicePatchesUndoAction> (std::move (*reordered), model).release());
}

bool PatchListComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (! acceptsDrops())
        return false;
    // A single file with another ending refuses the whole drag.
    for (const auto& file : files)
        if (! isPatchFileName (file))
            return false;
    return true;
}

void PatchListComponent::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    beginDrag (x, y, files.size());
}

void PatchListComponent::fileDragMove (const juce::StringArray&, int x, int y)
{
    moveDrag (x, y);
}

void PatchListComponent::fileDragExit (const juce::StringArray&)
{
    resetDrag();
}

void PatchListComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    const auto index = getInsertionIndexForPosition (x, y);
    const bool sameConnection = ! dragBinding.has_value() || dragBinding->holds();
    // The state is tested again at the drop, since it may have changed during the drag, and a row
    // count that differs from the model's table means the target rows are stale.
    if (! sameConnection || ! isInterestedInFileDrag (files) || getNumRows() != PatchTableReads::patchCount (model))
    {
        finishDrop();
        return;
    }

    // Gap 0 and gap 1 both start at row 0. The count is cut to the rows left: with 100 rows and
    // gap 98, writing starts at row 97, so of 5 files the first 3 are used.
    const auto first = juce::jmax (index - 1, 0);
    const auto count = juce::jmin (juce::jmax (getNumRows() - first, 0), files.size());

    std::vector<juce::File> kept;
    for (int i = 0; i < count; ++i)
        if (isPatchFileName (files[i]))
            kept.emplace_back (files[i]);

    if (! kept.empty())
    {
        // Set before the action is performed, because closeImportDialog() ignores a result that
        // arrives while this is false.
        importing = true;
        auto dialog = std::make_unique<TNDialogComponent> (juce::translate ("Importing patches..."), false, false);
        dialog->setSize (dialogWidth, importDialogHeight);
        importDialog = launchDialogWindow (std::move (dialog), juce::translate ("VORN Tonvara"), Palette::background,
                                           false, false);

        auto written = [safeThis = juce::Component::SafePointer<PatchListComponent> (this)] (bool succeeded)
        {
            // The result is passed on to the message thread, where windows may be touched, and is
            // handled in a later message even if the action reports at once.
            juce::MessageManager::callAsync ([safeThis, succeeded]
            {
                if (auto* list = safeThis.getComponent())
                    list->closeImportDialog (succeeded);
            });
        };

        auto& undo = getUndoManager();
        undo.beginNewTransaction();
        undo.perform (std::make_unique<WritePatchesToDeviceUndoAction> (std::move (kept), static_cast<unsigned> (first),
                                                                         model, std::move (written)).release());
    }
    finishDrop();
}

void PatchListComponent::closeImportDialog (bool succeeded)
{
    if (! importing)
        return;

    importing = false;
    if (importDialog != nullptr)
        importDialog->exitModalState (0);
    importDialog = nullptr;

    if (! succeeded)
        TNDialogComponent::launch (std::make_unique<TNDialogComponent> (juce::translate ("The patches could not be written."),
                                                                        true, false),
                                   juce::translate ("VORN Tonvara"), dialogWidth, importDialogHeight);
    // Done after a failure as well, since some patches may have been written before it.
    refreshRows();
}

// ---- Notifications ------------------------------------------------------------------------------

void PatchListComponent::post (Pending what)
{
    // The bit is set before the post, so the update it triggers finds it. Notices that arrive
    // before the update runs are merged: contents (2) and list (8) give 10.
    pending.fetch_or (what);
    notificationUpdate.post();
}

void PatchListComponent::deviceStateChanged() { post (stateChange); }
void PatchListComponent::deviceContentsChanged() { post (contentsChange); }

void PatchListComponent::editingPatchChanged()
{
    // Ends the key wait early: once the editing patch has changed, the next key need not wait out
    // the rest of the gap. The field is atomic because device callbacks may come from another
    // thread.
    lastKeyTime = 0;
    post (editingChange);
}

void PatchListComponent::patchListChanged() { post (listChange); }
void PatchListComponent::editorLeft() { post (editorExit); }

bool PatchListComponent::flushNotifications()
{
    return notificationUpdate.flush();
}

void PatchListComponent::handleNotifications()
{
    // Takes and clears the bits in one step, so a notice arriving during the work below is kept
    // for the next update.
    const auto what = pending.exchange (0);
    if ((what & stateChange) != 0)
        handleStateChange();
    // Contents and editing changes share one rebuild. The state was handled first, so the later
    // steps work with the newest one.
    if ((what & (contentsChange | editingChange)) != 0)
        refreshRows();
    if ((what & listChange) != 0)
        handlePatchListChange();
    if ((what & editorExit) != 0)
        handleEditorLeft();
}

void PatchListComponent::handleStateChange()
{
    shownState = model.getState();
    if (shownState == DeviceState::Connected)
    {
        refreshRows();
        return;
    }
    if (isPedalContentGone (shownState))
    {
        rows.clear();
        currentRow = -1;
        updateContent();
        fitColumnsToView();
    }
    repaint();
}

void PatchListComponent::handlePatchListChange()
{
    // The "Importing patches..." notice stays until the write job itself has ended (a patch written
    // on the way is told too, before the job knows whether the rest can be written).
    refreshRows();
    if (editorMode)
    {
        model.reselectPending = true;
        // Without reselect this goes through selectRow(), which does nothing more to a row already
        // selected alone.
        selectEditingPatchRow (false);
    }
}

void PatchListComponent::handleEditorLeft()
{
    if (! editorMode || currentRow < 0 || currentRow >= PatchTableReads::patchCount (model))
        return;
    if (! model.hasUnsavedChanges() || model.autoSave.load())
        return;

    const PedalBinding binding (model);
    const auto row = currentRow;
    // A save that failed keeps the edits on the pedal: the patch is not selected again.
    askToSave ([this, binding, row] (SaveAnswer answer)
    {
        if (answer == SaveAnswer::failed || ! binding.holds())
            return;
        if (auto patch = PatchTableReads::copyPatch (model, row))
            model.SelectEditingPatch (&*patch, false);
    });
}
