#pragma once

#include "ui/RTImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>

class EffectPoolComponent;
class TN;

// The Effect Pool's info pane: the selected module's name and category, description and version,
// and the "Load to Device" button, which installs every module selected in the pool.
class EffectPoolInfoComponent : public juce::Component,
                                private juce::Button::Listener
{
public:
    EffectPoolInfoComponent (EffectPoolComponent* pool, TN& device);
    ~EffectPoolInfoComponent() override;

    // Shows the server model's record of the effect, or the empty pane for nothing. A record the
    // model does not list leaves the texts as they were.
    void setEffect (std::optional<uint32_t> id);
    // Shows the effect again when the pool still has it selected (so that the button follows its
    // install state), else empties the pane.
    void refresh();

    std::optional<uint32_t> getEffectId() const noexcept { return effectId; }
    const juce::String& getTitle() const noexcept { return title; }
    juce::Label& getDescriptionLabel() noexcept { return descriptionLabel; }
    juce::Label& getVersionLabel() noexcept { return versionLabel; }
    RTImageButton& getLoadButton() noexcept { return loadButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;
    void showEmpty();

    std::optional<uint32_t> effectId;
    EffectPoolComponent* pool;
    TN& device;
    juce::String title;
    juce::Label descriptionLabel, versionLabel;
    RTImageButton loadButton;
    juce::TableHeaderComponent heading; // draws the heading; never shown

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPoolInfoComponent)
};
