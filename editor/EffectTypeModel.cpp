/*
 * Serves a list box from one category node of the effect tree: each row is the child of the same
 * index, drawn from its properties, and choosing an enabled row is remembered and then broadcast.
 */
#include "editor/EffectTypeModel.h"

#include "editor/EditorColours.h"
#include "editor/EffectTree.h"
#include "ui/AppFonts.h"

int EffectTypeModel::getNumRows()
{
    return types.isValid() ? types.getNumChildren() : 0;
}

void EffectTypeModel::paintListBoxItem (int row, juce::Graphics& g, int, int, bool selected)
{
    // An out-of-range index gives an invalid tree, so a repaint below the last type draws nothing.
    const auto type = types.getChild (row);
    if (! type.isValid())
        return;
    if (selected)
        g.fillAll (EditorColours::chooserSelectedRow);

    const bool enabled = type[EffectTree::enabled];
    g.setFont (getAppFont (juce::Font::plain, 14.0f));
    g.setColour (enabled ? EditorColours::chooserText : EditorColours::chooserLoadDisabled);
    g.drawText (type[EffectTree::load].toString(), 120, 3, 50, 14, juce::Justification::centredRight, true);
    g.setColour (enabled ? EditorColours::chooserNameEnabled : EditorColours::chooserNameDisabled);
    g.drawText (type[EffectTree::name].toString(), 6, 3, 120, 14, juce::Justification::centredLeft, true);
}

void EffectTypeModel::selectedRowsChanged (int row)
{
    const auto type = types.getChild (row);
    // Clearing the selection arrives as row -1 and stops here too, keeping selectedRow.
    if (! type.isValid() || ! bool (type[EffectTree::enabled]))
        return;
    selectedRow = row;
    sendChangeMessage();
}
