/*
 * Shows the effects installed on the pedal as a sortable table and turns clicks, menu choices and
 * pool drops into calls on the device model. Device notifications only post an update; when it
 * runs, the rows are rebuilt as copies of the records, sorted by the header's column, and the
 * selection returns to the module last clicked. The cells are painted from those copies and from
 * the capacity saved with them. A row index goes stale with a sort or rebuild, so actions carry an
 * effect id and look the record up again. The asynchronous ones also compare connection numbers
 * first.
 */
#include "library/EffectListComponent.h"

#include "device/TN.h"
#include "library/EffectPageColours.h"
#include "library/EffectPageImages.h"
#include "library/EffectPoolComponent.h"
#include "library/EffectPropertiesComponent.h"
#include "ui/AppFonts.h"
#include "ui/AppImages.h"
#include "ui/DeviceStateOverlay.h"
#include "ui/DialogLauncher.h"
#include "ui/Palette.h"

namespace
{
    const juce::String poolDragDescription { "EffectPoolItem" };

    struct ColumnSpec
    {
        int id;
        const char* title;
        bool translated;
        int width, minimum, maximum;
        bool sortable;
    };

    // The order matters: paintRowBackground picks columns by position, 0 to 2 for the coloured
    // cells and 3 to 5 for the plain ones. Where minimum equals maximum, as for Power at 96, the
    // width stays fixed and the stretching falls to the other columns.
    constexpr ColumnSpec columnSpecs[] = {
        { EffectListColumn::category,  "Category", true,  160, 160, 256,  true },
        { EffectListColumn::effect,    "Effect",   true,  170, 160, 256,  true },
        { EffectListColumn::power,     "Power",    true,  96,  96,  96,   true },
        { EffectListColumn::comment,   "Comment",  true,  180, 180, 1000, false },
        { EffectListColumn::use,       "Use",      true,  80,  80,  80,   true },
        { EffectListColumn::favourite, "Fav",      false, 64,  64,  64,   true },
    };

    juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }

    juce::String oneLine (const std::string& comment)
    {
        // A "\r\n" pair becomes two spaces, so line breaks in the cell come from wrapping alone.
        return text (comment).replaceCharacter ('\r', ' ').replaceCharacter ('\n', ' ');
    }

    namespace MenuItem
    {
        // Ids start at 1 because JUCE reports 0 for a menu dismissed without a choice.
        constexpr int favourite = 1;
        constexpr int load = 2;
        constexpr int remove = 3;
        constexpr int properties = 4;
    }

    constexpr int propertiesWidth = 535;
    constexpr int propertiesHeight = 337;
}

EffectListComponent::EffectListComponent (TN& deviceModel, EffectPoolComponent* effectPool)
    : juce::TableListBox ({}, nullptr), device (deviceModel), pool (effectPool),
      boldFont (getAppFont (juce::Font::bold, 22.0f)), powerFont (getAppFont (juce::Font::plain, 17.0f)),
      smallFont (getAppFont (juce::Font::plain, 15.0f))
{
    // Set here and not through the base constructor, because the TableListBoxModel part of this
    // object is built after the TableListBox part.
    setModel (this);
    setRowHeight (rowHeight);
    setHeaderHeight (headerHeight);
    auto& tableHeader = getHeader();
    tableHeader.setStretchToFitActive (true);

    using Flags = juce::TableHeaderComponent::ColumnPropertyFlags;
    for (const auto& column : columnSpecs)
    {
        // There is no draggable flag, so the user cannot reorder the columns and the fixed
        // positions used by paintRowBackground hold.
        const int columnFlags = Flags::visible | Flags::resizable | (column.sortable ? Flags::sortable : 0);
        tableHeader.addColumn (column.translated ? juce::translate (column.title) : juce::String (column.title), column.id,
                          column.width, column.minimum, column.maximum, columnFlags);
    }
    tableHeader.setSortColumnId (EffectListColumn::category, true);

    // Only the state is read here. The table stays empty until a notification is applied or
    // rebuildRows is called.
    shownState = device.getState();
    // Registered last, since a notification may arrive from another thread as soon as the device
    // knows the listener.
    device.addListener (this);
}

EffectListComponent::~EffectListComponent()
{
    // The order matters: once the listener is gone nothing new is posted, and then cancelling
    // drops what is still waiting to run on this object.
    device.removeListener (this);
    stateUpdate.cancel();
    contentsUpdate.cancel();
}

// ---- Notifications ------------------------------------------------------------------------------

void EffectListComponent::deviceStateChanged() { stateUpdate.post(); }
void EffectListComponent::deviceContentsChanged() { contentsUpdate.post(); }

bool EffectListComponent::flushNotifications()
{
    // Both results are stored before they are combined. Joining the two calls directly with ||
    // would skip the contents update whenever the state update had run.
    const bool state = stateUpdate.flush();
    const bool contents = contentsUpdate.flush();
    return state || contents;
}

// Connected rebuilds the rows, and a state in which the pedal's content is gone empties them. In
// any other state the old rows stay, under the overlay that paintOverChildren draws.
void EffectListComponent::applyDeviceState()
{
    shownState = device.getState();
    if (shownState == DeviceState::Connected)
    {
        rebuildRows();
    }
    else if (isPedalContentGone (shownState))
    {
        rows.clear();
        currentRow = -1;
        // Without this, the next connection would select a module that happens to have the same
        // id.
        clickedEffectId.reset();
        updateContent();
    }
    repaint();
}

void EffectListComponent::applyContentsChange()
{
    rebuildRows();
}

// ---- Rows ---------------------------------------------------------------------------------------

void EffectListComponent::rebuildRows()
{
    rows = EffectListRows::fromEffects (device.installedEffects.snapshot());
    // Read together with the rows, so that the percentages painted later stay the same until the
    // next rebuild.
    capacity = device.dspCapacity.load();
    const auto& tableHeader = getHeader();
    // The header holds the user's choice of column and direction, so the order survives a rebuild.
    EffectListRows::sort (rows, tableHeader.getSortColumnId(), tableHeader.isSortedForwards());
    followClickedEffect();
    updateContent();
    repaint();
}

void EffectListComponent::followClickedEffect()
{
    // The id is the fixed point and the index is derived from it: a module clicked in row 2 may be
    // in row 5 after a sort. If it is no longer listed, the id and the selection are both dropped
    // and currentRow stays at -1.
    currentRow = clickedEffectId.has_value() ? EffectListRows::indexOf (rows, *clickedEffectId) : -1;
    if (currentRow < 0)
    {
        clickedEffectId.reset();
        deselectAllRows();
    }
    else
    {
        // The first true stops the list from scrolling, so that an update from the pedal does not
        // move the table under the user; the second deselects the other rows.
        selectRow (currentRow, true, true);
    }
}

int EffectListComponent::getNumRows()
{
    return static_cast<int> (rows.size());
}

void EffectListComponent::sortOrderChanged (int columnId, bool forwards)
{
    // Sorts the existing copies in place, without reading the device again.
    EffectListRows::sort (rows, columnId, forwards);
    followClickedEffect();
    updateContent();
    repaint();
}

// Null for an index outside the rows, which callers must check. The pointer leads into the vector
// and holds only until the next sort or rebuild.
const EffectListRow* EffectListComponent::rowAt (int row) const
{
    return row >= 0 && row < static_cast<int> (rows.size()) ? &rows[static_cast<size_t> (row)] : nullptr;
}

// ---- Drawing ------------------------------------------------------------------------------------

void EffectListComponent::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool isSelected)
{
    const auto* shown = rowAt (row);
    if (shown == nullptr)
        return;

    const bool odd = (row % 2) != 0;
    // Both shades come from the module's own colour: odd rows keep half of its brightness, even
    // rows 0.74 of it.
    const auto cellColour = odd ? shown->colour.withMultipliedSaturation (0.8f).withMultipliedBrightness (0.5f)
                                : shown->colour.withMultipliedSaturation (0.85f).withMultipliedBrightness (0.74f);
    const auto& tableHeader = getHeader();

    g.setColour (cellColour);
    for (int index = 0; index < 3; ++index)
    {
        const auto column = tableHeader.getColumnPosition (index);
        // The 4 pixels left free at the right and the bottom form the gaps between the cells.
        g.fillRect (column.getX(), 0, column.getWidth() - 4, height - 4);
    }

    if (odd)
    {
        g.setColour (EffectPageColours::oddRowCells);
        // The last three columns are filled on odd rows only; on even rows the table's background
        // shows through.
        for (int index = 3; index < 6; ++index)
        {
            const auto column = tableHeader.getColumnPosition (index);
            g.fillRect (column.getX(), 0, column.getWidth() - 4, height);
        }
    }

    if (isSelected)
    {
        g.setColour (EffectPageColours::highlight);
        // Ends 4 pixels above the row's bottom edge, level with the coloured cells.
        g.drawRect (0, 0, width - 1, height - 4, 2);
    }
}

void EffectListComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const auto* shown = rowAt (row);
    if (shown == nullptr)
        return;

    switch (columnId)
    {
        case EffectListColumn::category:
            g.setFont (boldFont);
            g.setColour (juce::Colours::white);
            g.drawText (text (shown->category), 32, 0, width - 40, rowHeight, juce::Justification::centredLeft, false);
            g.setColour (shown->colour);
            // The bar spans x 12 to 20, which leaves 12 pixels before the text at 32. In a row 56
            // high it is 40 high.
            g.fillRect (12, 6, 8, height - 16);
            break;

        case EffectListColumn::effect:
        {
            g.setFont (boldFont);
            g.setColour (juce::Colours::white);
            g.drawText (text (shown->name), 64, 0, width - 40, rowHeight, juce::Justification::centredLeft, true);
            // Pictures of different widths share a centre line at x 32: one that is 40 wide starts
            // at 12.
            if (shown->icon.isValid())
                g.drawImageAt (shown->icon, 32 - shown->icon.getWidth() / 2, 12);
            // Drawn over the picture at half its pixel size. It marks the module as removed; a
            // click anywhere in this cell, not just on the mark, installs it again.
            if (shown->state == KfxInstallState::removed)
            {
                const auto restore = EffectPageImages::get (EffectPageImages::Id::restore);
                g.drawImage (restore, 16, 12, restore.getWidth() / 2, restore.getHeight() / 2,
                             0, 0, restore.getWidth(), restore.getHeight());
            }
            break;
        }

        case EffectListColumn::power:
        {
            const auto share = EffectListRows::capacityShare (shown->power, capacity);
            g.setColour (EffectPageColours::powerBar);
            // Only the bar is limited to the full cell, not the text. In a column 96 wide a share
            // of 0.25 gives 21 of 84 pixels, while a share of 1.25 fills all 84 beside the text
            // "125%".
            g.fillRect (4, 16, static_cast<int> ((width - 12) * std::min (share, 1.0)), 20);
            g.setFont (powerFont);
            g.setColour (juce::Colours::white);
            g.drawText (EffectListRows::powerText (shown->power, capacity), 8, 0, width - 20, rowHeight,
                        juce::Justification::centredRight, true);
            break;
        }

        case EffectListColumn::comment:
            g.setFont (smallFont);
            g.setColour (EffectPageColours::secondaryText);
            g.drawFittedText (oneLine (shown->comment), 24, 8, width - 32, rowHeight - 16, juce::Justification::centredLeft, 3);
            break;

        case EffectListColumn::use:
            g.setFont (smallFont);
            g.setColour (EffectPageColours::secondaryText);
            g.drawText (juce::String (shown->useCount), 8, 0, width - 16, rowHeight, juce::Justification::centred, true);
            break;

        case EffectListColumn::favourite:
        {
            const auto star = shown->favourite ? AppImages::get (AppImages::Id::star)
                                               : EffectPageImages::get (EffectPageImages::Id::starOutline);
            g.drawImage (star, 22, 18, star.getWidth() / 2, star.getHeight() / 2, 0, 0, star.getWidth(), star.getHeight());
            break;
        }

        default:
            break;
    }
}

void EffectListComponent::paintOverChildren (juce::Graphics& g)
{
    // Drawn here because the rows are child components and would cover anything painted by the
    // table itself. The state overlay comes last, so it also lies over the drop outline.
    if (dropHover)
    {
        g.setColour (EffectPageColours::highlight);
        g.drawRect (getLocalBounds(), 2);
    }
    if (shownState != DeviceState::Connected)
        drawDeviceStateOverlay (g, getWidth(), getHeight(), shownState);
}

// ---- Clicks and the row menu --------------------------------------------------------------------

void EffectListComponent::cellClicked (int row, int columnId, const juce::MouseEvent& event)
{
    const auto* shown = rowAt (row);
    if (shown == nullptr)
        return;

    // Copied first, so that the steps after an action need the index and the id but not the row
    // pointer.
    const auto effectId = shown->effectId;
    if (columnId == EffectListColumn::favourite)
        toggleFavourite (effectId);
    else if (columnId == EffectListColumn::effect && ! event.mods.isPopupMenu() && shown->state == KfxInstallState::removed)
        reinstall (effectId);

    // The column's own action has been started by now; this adds what every click does, which is
    // to remember the row and open the menu on a popup click.
    listBoxItemClicked (row, event);
}

void EffectListComponent::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    const auto* shown = rowAt (row);
    if (shown == nullptr)
        return;

    // The old row is kept so that it can be repainted along with the new one.
    const auto previous = currentRow;
    currentRow = row;
    // followClickedEffect uses this id to find the row again after a sort or rebuild.
    clickedEffectId = shown->effectId;
    repaintRow (previous);
    repaintRow (row);
    if (event.mods.isPopupMenu())
        showPopupMenu (row);
}

void EffectListComponent::cellDoubleClicked (int row, int columnId, const juce::MouseEvent&)
{
    // Fast clicks on the star are toggles, already handled by cellClicked, and should not open the
    // dialog as well.
    if (columnId == EffectListColumn::favourite)
        return;
    if (const auto* shown = rowAt (row))
        showEffectProperties (shown->effectId);
}

juce::PopupMenu EffectListComponent::createPopupMenu (int row) const
{
    juce::PopupMenu menu;
    const auto* shown = rowAt (row);
    if (shown == nullptr)
        return menu;

    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (MenuItem::favourite, juce::translate ("Favorite"), true, shown->favourite);
    // Offers either loading or deleting, by the state copied into the row. That copy may be old by
    // the time of the choice, so menuItemChosen looks the module up again.
    if (shown->state == KfxInstallState::removed)
        menu.addItem (MenuItem::load, juce::translate ("Load to Device"));
    else
        menu.addItem (MenuItem::remove, juce::translate ("Delete from Device"));
    menu.addItem (MenuItem::properties, juce::translate ("Properties..."));
    return menu;
}

void EffectListComponent::showPopupMenu (int row)
{
    const auto* shown = rowAt (row);
    if (shown == nullptr)
        return;
    createPopupMenu (row).showMenuAsync (juce::PopupMenu::Options(), menuCallbackFor (shown->effectId));
}

std::function<void (int)> EffectListComponent::menuCallbackFor (uint32_t effectId)
{
    // The menu may outlive the table, the row order and the connection. SafePointer turns null
    // when the table is destroyed, and the id does not depend on the order. A changed connection
    // number drops the choice, since the same id could then name a module on another pedal.
    return [safe = juce::Component::SafePointer<EffectListComponent> (this), effectId,
            connection = device.getConnectionNumber()] (int result)
    {
        if (safe == nullptr || result == 0 || safe->device.getConnectionNumber() != connection)
            return;
        safe->menuItemChosen (result, effectId);
    };
}

void EffectListComponent::menuItemChosen (int result, uint32_t effectId)
{
    // Both are checked because updates are posted: the rows can still show a module that the
    // device no longer has.
    if (EffectListRows::indexOf (rows, effectId) < 0 || device.installedEffects.getById (effectId) == nullptr)
        return;

    switch (result)
    {
        case MenuItem::favourite:  toggleFavourite (effectId); break;
        case MenuItem::load:       reinstall (effectId); break;
        case MenuItem::remove:     askToDelete (effectId); break;
        case MenuItem::properties: showEffectProperties (effectId); break;
        default:                   break;
    }
}

void EffectListComponent::toggleFavourite (uint32_t effectId)
{
    if (device.installedEffects.getById (effectId) == nullptr)
        return;
    device.ToggleFavorite (effectId);
    const auto index = EffectListRows::indexOf (rows, effectId);
    if (index >= 0)
    {
        auto& row = rows[static_cast<size_t> (index)];
        // Flips the copy so that the star changes at once; the next rebuild takes the value from
        // the record. The rows are not sorted here, so under the Fav sort the row keeps its place
        // until the next sort or rebuild.
        row.favourite = ! row.favourite;
        repaintRow (index);
    }
}

void EffectListComponent::reinstall (uint32_t effectId)
{
    if (auto* record = device.installedEffects.getById (effectId))
        device.InstallEffect (record);
}

// English puts the name after the question, as in "Are you sure you want to delete Name?". Other
// languages put it before, and no question mark is added. The second line reads like "Name Usage:
// 3 Patches", with the words translated.
juce::String EffectListComponent::deleteQuestion (const juce::String& name, uint32_t useCount, bool english)
{
    const auto question = juce::translate ("Are you sure you want to delete");
    const auto first = english ? question + " " + name + "?" : name + " " + question;
    const auto second = name + " " + juce::translate ("Usage:") + " " + juce::String (useCount) + " " + juce::translate ("Patches");
    return first + "\n" + second;
}

void EffectListComponent::askToDelete (uint32_t effectId)
{
    const auto* record = device.installedEffects.getById (effectId);
    if (record == nullptr)
        return;

    // Name and count are taken in one read call, so the question describes a single state of the
    // record.
    const auto [name, uses] = record->read ([] (const KfxEffectFields& f) { return std::pair { f.getDisplayName (true), f.useCount }; });
    const auto message = deleteQuestion (text (name), uses, device.getServer().IsEnglish());
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::NoIcon)
                             .withTitle (juce::translate ("VORN Tonvara"))
                             .withMessage (message)
                             .withButton (juce::translate ("OK"))
                             .withButton (juce::translate ("Cancel"))
                             .withAssociatedComponent (this);

    // Asked asynchronously: the answer acts on the module named in the question, on the same pedal.
    juce::AlertWindow::showAsync (options, [safe = juce::Component::SafePointer<EffectListComponent> (this), effectId,
                                            connection = device.getConnectionNumber()] (int result)
    {
        // 1 is the first button, OK; any other result leaves the module installed.
        if (result != 1 || safe == nullptr)
            return;
        auto& deviceModel = safe->device;
        if (deviceModel.getConnectionNumber() != connection || deviceModel.installedEffects.getById (effectId) == nullptr)
            return;
        // The row is not removed here; it stays until the table is rebuilt.
        deviceModel.UninstallEffect (effectId);
    });
}

void EffectListComponent::showEffectProperties()
{
    // The id and the row must both still be there, so nothing opens after a drop or a disconnect
    // has cleared them.
    if (clickedEffectId.has_value() && rowAt (currentRow) != nullptr)
        showEffectProperties (*clickedEffectId);
}

void EffectListComponent::showEffectProperties (uint32_t effectId)
{
    // The dialog gets the device and the id, never a row, so sorting or rebuilding the table does
    // not affect it.
    auto content = std::make_unique<EffectPropertiesComponent> (device, effectId);
    content->setSize (propertiesWidth, propertiesHeight);
    launchDialogWindow (std::move (content), juce::translate ("Effect Properties"), Palette::background, true, false);
}

// ---- Drops from the Effect Pool -----------------------------------------------------------------

bool EffectListComponent::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString() == poolDragDescription;
}

void EffectListComponent::itemDragEnter (const SourceDetails&)
{
    dropHover = true;
    repaint();
}

void EffectListComponent::itemDragExit (const SourceDetails&)
{
    dropHover = false;
    repaint();
}

void EffectListComponent::itemDropped (const SourceDetails& details)
{
    if (details.description.toString() != poolDragDescription)
        return;
    // The drag carries only its description. What gets installed is whatever the pool has selected
    // at the moment of the drop.
    if (pool != nullptr)
        pool->loadSelectedToDevice();
    deselectAllRows();
    currentRow = -1;
    // The earlier click is forgotten, so a rebuild after the drop does not select that module
    // again.
    clickedEffectId.reset();
    // JUCE may not call itemDragExit after a drop, so the outline has to be switched off here too.
    dropHover = false;
    updateContent();
    repaint();
}
