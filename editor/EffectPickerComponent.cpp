/*
 * Links a category list to a type list and turns the choice of a type into a ChangeEffect call for
 * one unit. Both models report through changeListenerCallback: a new category refreshes the type
 * list, a new type goes to the device model. Alongside, a timer polls the editing patch and closes
 * the chooser once the unit can no longer be edited.
 */
#include "editor/EffectPickerComponent.h"

#include "device/TN.h"
#include "editor/EditorColours.h"
#include "ui/DialogLauncher.h"

namespace
{
    constexpr uint32_t secondHalfId = 1;
}

// The effect list and capacity are copied, but canPlace keeps a reference to the model, which
// therefore has to outlive the source.
EffectTree::Source EffectPickerComponent::sourceFrom (TN& model, int unit)
{
    EffectTree::Source source;
    source.installedEffects = model.installedEffects.snapshot();
    source.dspCapacity = model.dspCapacity.load();
    const auto slot = uint8_t (unit);
    source.canPlace = [&model, slot] (uint32_t id) { return model.canPlaceEffect (id, slot); };
    return source;
}

EffectPickerComponent::EffectPickerComponent (TN& m, uint32_t currentEffectId, int unit)
    : model (m), unitIndex (unit), connectionNumber (m.getConnectionNumber())
{
    typeModel = std::make_unique<EffectTypeModel>();
    typeList.setModel (typeModel.get());
    typeList.setRowHeight (EffectTypeModel::rowHeight);
    addAndMakeVisible (typeList);

    categoryModel = std::make_unique<EffectCategoryModel> (sourceFrom (model, unitIndex), typeModel.get());
    categoryList.setModel (categoryModel.get());
    categoryList.setRowHeight (EffectTypeModel::rowHeight);
    addAndMakeVisible (categoryList);

    // An id that is not in the tree yields rows 0 and 0, the Bypass entry. The category is
    // selected first and the type list updated after it, so that the list knows the new row count
    // before a row is selected.
    const auto [categoryRow, typeRow] = EffectTree::find (categoryModel->getRoot(), currentEffectId);
    categoryList.selectRow (categoryRow);
    typeList.updateContent();
    typeList.selectRow (typeRow);
    typeList.repaint();

    startTimer (unitCheckMs);
    // Registered only now: the preselection above sends nothing to the pedal.
    typeModel->addChangeListener (this);
    categoryModel->addChangeListener (this);
    setSize (width, height);
}

// The lists are declared before the models, so they are destroyed after them. Taking the models
// out of the lists first keeps a list from holding a pointer to a deleted model.
EffectPickerComponent::~EffectPickerComponent()
{
    stopTimer();
    typeModel->removeChangeListener (this);
    categoryModel->removeChangeListener (this);
    typeList.setModel (nullptr);
    categoryList.setModel (nullptr);
    typeModel.reset();
    categoryModel.reset();
}

juce::DialogWindow* EffectPickerComponent::launch (TN& model, uint32_t currentEffectId, int unitIndex)
{
    return launchDialogWindow (std::make_unique<EffectPickerComponent> (model, currentEffectId, unitIndex),
                               juce::translate ("Effect Type List"), EditorColours::chooserBackground, true, false);
}

void EffectPickerComponent::paint (juce::Graphics& g)
{
    g.fillAll (EditorColours::chooserBackground);
    g.setColour (EditorColours::chooserDivider);
    g.drawLine (190.0f, 8.0f, 190.0f, float (getHeight() - 16), 1.0f);
}

// The left list ends at 10 + 180 = 190, where paint draws the divider; the right one ends at 200 +
// 208 = 408, just inside the width of 409.
void EffectPickerComponent::resized()
{
    categoryList.setBounds (10, 10, 180, 223);
    typeList.setBounds (200, 10, 208, 223);
}

bool EffectPickerComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::leftKey)
    {
        if (! categoryList.hasKeyboardFocus (true))
            categoryList.grabKeyboardFocus();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::rightKey)
    {
        // The first row is chosen only when the focus moves over; pressing right again keeps the
        // current row.
        if (! typeList.hasKeyboardFocus (true))
        {
            typeList.grabKeyboardFocus();
            typeList.selectRow (0);
        }
        return true;
    }
    return false;
}

void EffectPickerComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == categoryModel.get())
    {
        // The old row number means nothing in the new category, so it is cleared before the rows
        // are counted again.
        typeList.deselectAllRows();
        typeList.updateContent();
        typeList.repaint();
        return;
    }
    if (source != typeModel.get())
        return;

    // With no row selected the index is -1, for which getChild returns an invalid tree. Clearing
    // the selection on a category change thus sends nothing.
    const auto type = typeModel->getTypes().getChild (typeModel->getSelectedRow());
    // A chooser left open over a reconnection no longer speaks for the pedal it was opened for.
    if (! type.isValid() || model.getConnectionNumber() != connectionNumber)
        return;
    model.ChangeEffect (uint32_t (unitIndex) & 0xFF, EffectTree::idOf (type));
}

// Ends the modal state of the surrounding dialog, or of the chooser itself when it is modal
// without one; otherwise does nothing.
void EffectPickerComponent::close()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
    else if (isCurrentlyModal())
        exitModalState (0);
}

void EffectPickerComponent::timerCallback()
{
    const auto patch = model.copyEditingPatch();
    // Having no editing patch at the moment is no reason to close; the next tick asks again.
    if (! patch.has_value())
        return;
    const bool gone = unitIndex < 0 || size_t (unitIndex) >= patch->effectIds.size()
                   || patch->effectIds[size_t (unitIndex)] == secondHalfId;
    if (gone)
        close();
}
