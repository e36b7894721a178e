#pragma once

#include "editor/EffectCategoryModel.h"
#include "editor/EffectTypeModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class TN;

// Replaces the effect of one unit of the patch being edited: the effect categories beside the types
// of the chosen one with their loads. Choosing a type that may go on the unit sends it to the pedal
// at once and the chooser stays open. It closes its own dialog when its unit leaves the editing
// patch (or becomes the second half of a two-unit effect). What it shows is a snapshot taken at
// opening.
class EffectPickerComponent : public juce::Component,
                              public juce::ChangeListener,
                              public juce::ChangeBroadcaster,
                              public juce::Timer
{
public:
    static constexpr int width = 409;
    static constexpr int height = 233;
    static constexpr int unitCheckMs = 500;

    EffectPickerComponent (TN& model, uint32_t currentEffectId, int unitIndex);
    ~EffectPickerComponent() override;

    // Opens a chooser in a modal dialog titled "Effect Type List" and returns at once.
    static juce::DialogWindow* launch (TN& model, uint32_t currentEffectId, int unitIndex);

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    juce::ListBox& getCategoryList() { return categoryList; }
    juce::ListBox& getTypeList() { return typeList; }
    EffectCategoryModel& getCategoryModel() { return *categoryModel; }
    EffectTypeModel& getTypeModel() { return *typeModel; }
    int getUnitIndex() const noexcept { return unitIndex; }

private:
    static EffectTree::Source sourceFrom (TN& model, int unitIndex);
    void close();

    TN& model;
    const int unitIndex;
    const uint32_t connectionNumber; // of the pedal the chooser was opened for
    juce::ListBox categoryList, typeList;
    std::unique_ptr<EffectTypeModel> typeModel;
    std::unique_ptr<EffectCategoryModel> categoryModel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPickerComponent)
};
