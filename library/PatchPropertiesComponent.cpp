#include "library/PatchPropertiesComponent.h"

#include "device/PatchPredicates.h"
#include "device/TN.h"
#include "library/CharacterRestrictionFilter.h"
#include "library/PatchCharacterSets.h"
#include "library/PatchEffectLines.h"
#include "library/PatchNameText.h"
#include "ui/AppFonts.h"
#include "ui/ControlStyle.h"
#include "ui/LanguageSetting.h"
#include "ui/Palette.h"

namespace
{
    void setUpLabel (juce::Label& label, const juce::String& text)
    {
        ControlStyle::styleLabel (label, text, getAppFont (juce::Font::bold, 14.0f), juce::Justification::centredRight);
    }

    juce::String effectLinesOf (const DevicePatch& patch, TN& model)
    {
        const PatchEffectSources sources { model.installedEffects, model.bypassEffect, model.invalidEffect };
        return patchEffectLines (patch, getPatchEffects (patch, sources), model.patchSupport.minLevel);
    }
}

PatchPropertiesComponent::PatchPropertiesComponent (DevicePatch& p, TN& model)
    : patch (p)
{
    setUpLabel (nameLabel, juce::translate ("Patch Name"));
    setUpLabel (commentLabel, juce::translate ("Comment"));
    setUpLabel (effectLabel, juce::translate ("Effect"));
    for (auto* label : { &nameLabel, &commentLabel, &effectLabel })
        addAndMakeVisible (label);

    nameEditor.setMultiLine (false);
    nameEditor.setSelectAllWhenFocused (true);
    nameEditor.setEscapeAndReturnKeysConsumed (false);
    nameEditor.setInputRestrictions (PatchCharacterSets::maxNameLength, PatchCharacterSets::nameSet());
    nameEditor.setText (PatchNameText::toText (patch.name), false);

    commentEditor.setMultiLine (true, true);
    commentEditor.setReturnKeyStartsNewLine (true);
    commentEditor.setSelectAllWhenFocused (true);
    if (getRunLanguage() == "en")
        commentFilter = std::make_unique<CharacterRestrictionFilter> (PatchCharacterSets::commentSet(),
                                                                      PatchCharacterSets::maxCommentLength, false);
    else
        commentFilter = std::make_unique<CharacterRestrictionFilter> (juce::String(), PatchCharacterSets::maxCommentLength, true);
    commentEditor.setInputFilter (commentFilter.get(), false);
    commentEditor.setText (juce::String::fromUTF8 (patch.comment.c_str()), false);

    effectsEditor.setMultiLine (true, true);
    effectsEditor.setReadOnly (true);
    effectsEditor.setText (effectLinesOf (patch, model), false);

    for (auto* editor : { &nameEditor, &commentEditor, &effectsEditor })
        addAndMakeVisible (editor);

    okButton.setButtonText (juce::translate ("OK"));
    cancelButton.setButtonText (juce::translate ("Cancel"));
    for (auto* button : { &okButton, &cancelButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    setSize (352, 347);
}

PatchPropertiesComponent::~PatchPropertiesComponent()
{
    // Detaches the filter while it and the editor both still exist, so no pointer to it is left
    // during the destruction of the members.
    commentEditor.setInputFilter (nullptr, false);
}

void PatchPropertiesComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void PatchPropertiesComponent::resized()
{
    nameLabel.setBounds (16, 26, 80, 14);
    commentLabel.setBounds (16, 66, 80, 14);
    effectLabel.setBounds (16, 148, 80, 14);
    nameEditor.setBounds (108, 21, 208, 26);
    commentEditor.setBounds (108, 61, 208, 68);
    effectsEditor.setBounds (108, 143, 208, 145);
    // The buttons hang from the bottom edge: at a height of 347 they start at 305 and end at 331,
    // 16 pixels above it.
    okButton.setBounds (108, getHeight() - 42, 44, 26);
    cancelButton.setBounds (198, getHeight() - 42, 80, 26);
}

bool PatchPropertiesComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        buttonClicked (&cancelButton);
        return true;
    }
    return juce::Component::keyPressed (key);
}

void PatchPropertiesComponent::buttonClicked (juce::Button* button)
{
    // applyChanges runs before finish, so the patch is already updated when the modal state ends.
    if (button == &okButton)
        finish (applyChanges() ? 1 : 0);
    else if (button == &cancelButton)
        finish (0);
}

void PatchPropertiesComponent::finish (int result)
{
    // Outside a dialog window this does nothing, but changes already stored in the patch remain.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}

bool PatchPropertiesComponent::applyChanges()
{
    bool changed = false;
    // Compares in the stored form, so typing that converts back to the same name does not count as
    // a change.
    const auto name = PatchNameText::fromText (nameEditor.getText());
    if (name != patch.name)
    {
        patch.name = name;
        changed = true;
    }
    // toStdString gives UTF-8, matching the fromUTF8 that filled the editor.
    const auto comment = commentEditor.getText().toStdString();
    if (comment != patch.comment)
    {
        patch.comment = comment;
        changed = true;
    }
    return changed;
}
