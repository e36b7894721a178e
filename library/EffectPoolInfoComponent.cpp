/*
 * Displays one effect record as a heading, two labels and a load button. The pool's items call
 * setEffect when the selection changes, and refresh runs after a contents change or when a tree
 * item closes, since both can make the shown data out of date. The remembered effectId decides
 * whether there is anything to refresh or load, but a click installs the pool's whole selection,
 * not just this effect.
 */
#include "library/EffectPoolInfoComponent.h"

#include "device/TN.h"
#include "library/EffectPageColours.h"
#include "library/EffectPageImages.h"
#include "library/EffectPoolComponent.h"
#include "ui/AppFonts.h"
#include "ui/Palette.h"

namespace
{
    constexpr int headingBand = 30;
    constexpr int headingHeight = 35;

    // The records hold UTF-8, which has to be named explicitly for names outside ASCII to come out
    // right.
    juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }

    void styleLabel (juce::Label& label, const juce::String& text, juce::Justification justification)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (getAppFont (juce::Font::plain, 15.0f));
        label.setJustificationType (justification);
        // Without a border the text starts exactly at the label's bounds, so the coordinates in
        // resized are those of the text.
        label.setBorderSize ({});
        label.setColour (juce::Label::textColourId, EffectPageColours::infoText);
        label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    }
}

EffectPoolInfoComponent::EffectPoolInfoComponent (EffectPoolComponent* effectPool, TN& model)
    : pool (effectPool), device (model)
{
    styleLabel (descriptionLabel, juce::translate ("Description"), juce::Justification::topLeft);
    descriptionLabel.setMinimumHorizontalScale (0.8f);
    // Added without being made visible, like the version label and the button; setEffect shows the
    // three once it finds a record.
    addChildComponent (descriptionLabel);

    styleLabel (versionLabel, juce::translate ("Version"), juce::Justification::centredLeft);
    addChildComponent (versionLabel);

    using Images = EffectPageImages::Id;
    loadButton.setImages (EffectPageImages::get (Images::loadNormal), EffectPageImages::get (Images::loadOver),
                          EffectPageImages::get (Images::loadDown), EffectPageImages::get (Images::loadDisabled));
    loadButton.setButtonText (juce::translate ("Load to Device"));
    loadButton.drawText = true;
    loadButton.setFont (getAppFont (juce::Font::bold, 15.0f));
    const auto size = EffectPageImages::sizeOf (Images::loadNormal);
    // The images are 254 x 46 pixels and shown at half size, so the button is 127 x 23.
    loadButton.setBounds (16, 144, size.getWidth() / 2, size.getHeight() / 2);
    for (const auto id : { RTImageButton::textColourId, RTImageButton::textColourOverId, RTImageButton::textColourDownId,
                           RTImageButton::textColourDisabledId })
        loadButton.setColour (id, EffectPageColours::loadButtonText);
    addChildComponent (loadButton);
    loadButton.addListener (this);
}

EffectPoolInfoComponent::~EffectPoolInfoComponent()
{
    loadButton.removeListener (this);
}

// Leaves effectId alone and does not repaint; the callers do both.
void EffectPoolInfoComponent::showEmpty()
{
    title = "Effect Info";
    loadButton.setVisible (false);
    descriptionLabel.setVisible (false);
    versionLabel.setVisible (false);
}

void EffectPoolInfoComponent::setEffect (std::optional<uint32_t> id)
{
    // Stored before the lookup, so an id without a record is still remembered and a later refresh
    // tries it again.
    effectId = id;
    if (! id.has_value())
    {
        showEmpty();
        repaint();
        return;
    }

    const auto* model = device.getModelInfo();
    const auto* record = model != nullptr ? model->effects.getById (*id) : nullptr;
    if (record != nullptr)
    {
        // One read copies the fields together, so they belong to the same moment, and the labels
        // are set after the read has ended.
        struct Shown { std::string name, category, version, description; uint32_t state; };
        const auto shown = record->read ([] (const KfxEffectFields& f)
        {
            return Shown { f.displayName, f.categoryName, f.versionText, f.description, f.installState };
        });
        // A module "Echo" in the category "Delay" gives "Echo [Delay]".
        title = text (shown.name) + " [" + text (shown.category) + "]";
        versionLabel.setText (text (shown.version), juce::dontSendNotification);
        descriptionLabel.setText (text (shown.description), juce::dontSendNotification);
        loadButton.setVisible (true);
        descriptionLabel.setVisible (true);
        versionLabel.setVisible (true);
        // In other states, such as incompatible, the button stays visible but greyed out.
        loadButton.setEnabled (shown.state == KfxInstallState::removed || shown.state == KfxInstallState::notInstalled);
    }
    repaint();
}

void EffectPoolInfoComponent::refresh()
{
    if (! effectId.has_value())
        return;
    // Asks the pool instead of trusting effectId, because closing a category deletes its sub-items
    // and their selection with them.
    if (pool != nullptr && pool->isEffectSelected (*effectId))
    {
        setEffect (effectId);
        return;
    }
    effectId.reset();
    showEmpty();
    repaint();
}

void EffectPoolInfoComponent::buttonClicked (juce::Button* button)
{
    if (button == &loadButton && effectId.has_value() && pool != nullptr)
        pool->loadSelectedToDevice();
}

void EffectPoolInfoComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    g.fillAll (Palette::panelBody);
    g.setColour (Palette::panelHeading);
    g.fillRect (0, 0, w, headingBand);
    getLookAndFeel().drawTableHeaderColumn (g, heading, title, 1, w, headingHeight, false, false, 0);
}

void EffectPoolInfoComponent::resized()
{
    const auto w = getWidth();
    // From top to bottom: description from 40 to 120, version from 120 to 135, and the button,
    // placed once in the constructor, from 144 to 167.
    descriptionLabel.setBounds (14, 40, w - 22, 80);
    versionLabel.setBounds (16, 120, w - 24, 15);
}
