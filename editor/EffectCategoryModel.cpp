/*
 * Lists the top-level children of the effect tree as rows and, on a selection change, hands the
 * chosen child to the type model before notifying change listeners.
 */
#include "editor/EffectCategoryModel.h"

#include "editor/EditorColours.h"
#include "editor/EffectTypeModel.h"
#include "ui/AppFonts.h"

EffectCategoryModel::EffectCategoryModel (const EffectTree::Source& source, EffectTypeModel* types)
    : root (EffectTree::build (source)), typeModel (types)
{
}

int EffectCategoryModel::getNumRows()
{
    return root.getNumChildren();
}

void EffectCategoryModel::paintListBoxItem (int row, juce::Graphics& g, int, int, bool selected)
{
    const auto category = root.getChild (row);
    if (! category.isValid())
        return;
    if (selected)
        g.fillAll (EditorColours::chooserSelectedRow);
    g.setFont (getAppFont (juce::Font::bold, 14.0f));
    g.setColour (EditorColours::chooserText);
    g.drawText (category[EffectTree::name].toString(), 6, 3, 120, 14, juce::Justification::centredLeft, true);
}

void EffectCategoryModel::selectedRowsChanged (int row)
{
    // With nothing selected the row is -1, for which getChild gives an invalid tree; that is
    // passed on too.
    if (typeModel != nullptr)
        typeModel->setTypes (root.getChild (row));
    sendChangeMessage();
}
