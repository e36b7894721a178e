#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

struct KfxEffect;
class TN;

// The content of the "Effect Properties" dialog of one installed module: its picture, name and
// description, and the list of its parameters with their markers and explanations. The record is
// looked up in the installed effects on every use; an effect that is not installed shows nothing.
class EffectPropertiesComponent : public juce::Component,
                                  public juce::ListBoxModel,
                                  private juce::Button::Listener
{
public:
    EffectPropertiesComponent (TN& device, uint32_t effectId);
    ~EffectPropertiesComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;

    // The list's row height for the longest explanation, in bytes: 21 pixels per started 75 bytes.
    static int rowHeightFor (size_t longestExplanation);

    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::Label& getDescriptionLabel() noexcept { return descriptionLabel; }
    juce::ImageComponent& getPicture() noexcept { return picture; }
    juce::ListBox& getParamList() noexcept { return paramList; }
    juce::TextButton& getOkButton() noexcept { return okButton; }

private:
    void buttonClicked (juce::Button*) override;
    KfxEffect* findEffect() const;
    int listTop() const { return descriptionLabel.getBottom() + 10; }

    TN& device;
    const uint32_t effectId;
    juce::ImageComponent picture;
    juce::Label nameLabel, descriptionLabel;
    juce::TextButton okButton;
    juce::ListBox paramList;
    const juce::Font nameFont, explanationFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPropertiesComponent)
};
