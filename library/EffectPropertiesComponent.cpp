/*
 * Shows one effect's properties at fixed pixel positions. Labels and picture are filled once in
 * the constructor, while parameter rows are painted from the effect's record whenever the list
 * asks for them. The record is found through findEffect(), and its fields are reached inside
 * read() or write() callbacks whose results are used afterwards. The list's position and the
 * horizontal rule both follow listTop(), which depends on the bounds of the description label.
 */
#include "library/EffectPropertiesComponent.h"

#include "device/TN.h"
#include "ui/AppFonts.h"
#include "ui/Palette.h"

#include <algorithm>
#include <optional>

namespace
{
    // Measured in UTF-8 bytes, not characters, so an explanation with many non-ASCII characters
    // reaches the next line's height sooner.
    constexpr int bytesPerLine = 75;
    constexpr int lineHeight = 21;

    // Going through c_str() ends the text at the first zero byte, should the string contain one.
    juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }
}

EffectPropertiesComponent::EffectPropertiesComponent (TN& model, uint32_t id)
    : device (model), effectId (id), nameFont (getAppFont (juce::Font::bold, 13.0f)),
      explanationFont (getAppFont (juce::Font::plain, 13.0f))
{
    nameLabel.setFont (getAppFont (juce::Font::bold, 30.0f));
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setBorderSize ({});
    nameLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    nameLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    nameLabel.setBounds (162, 36, 340, 32);
    addAndMakeVisible (nameLabel);

    descriptionLabel.setFont (getAppFont (juce::Font::plain, 12.0f));
    descriptionLabel.setJustificationType (juce::Justification::topLeft);
    descriptionLabel.setBorderSize ({});
    descriptionLabel.setColour (juce::Label::textColourId, Palette::text);
    descriptionLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (descriptionLabel);

    okButton.setButtonText (juce::translate ("OK"));
    addAndMakeVisible (okButton);
    okButton.addListener (this);

    // Stays 0 when the effect is not installed; the list then gets the minimum row height and no
    // rows.
    size_t longest = 0;
    if (auto* record = findEffect())
    {
        struct Shown { std::string name, description; size_t longest; };
        // The callback returns its own copies of the strings, so the labels are set after read()
        // has returned, without holding on to the record's fields.
        const auto shown = record->read ([] (const KfxEffectFields& f)
        {
            size_t length = 0;
            for (const auto& param : f.paramHelp)
                length = std::max (length, param.explanation.size());
            return Shown { f.getDisplayName (true), f.description, length };
        });
        nameLabel.setText (text (shown.name), juce::dontSendNotification);
        descriptionLabel.setText (text (shown.description), juce::dontSendNotification);
        longest = shown.longest;
        // Decoded once and kept in the record.
        if (const auto image = record->write ([] (KfxEffectFields& f) { return f.picture.getImage(); }); image != nullptr && image->isValid())
        {
            picture.setImage (*image);
            // The right edge stays at x = 124 whatever the width: an image 100 pixels wide starts
            // at 24. That leaves 20 pixels to the vertical rule at 144.
            picture.setBounds (124 - image->getWidth(), 40, image->getWidth(), image->getHeight());
            addAndMakeVisible (picture);
        }
    }

    // Must come before the list is placed, since listTop() reads this label's bottom: 70 + 36 + 10
    // puts the list at y = 116.
    descriptionLabel.setBounds (162, 70, 340, 36);

    paramList.setBounds (73, listTop(), 428, 168);
    paramList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    paramList.setRowHeight (rowHeightFor (longest));
    paramList.setModel (this);
    addAndMakeVisible (paramList);
}

EffectPropertiesComponent::~EffectPropertiesComponent()
{
    // Both registrations are undone while the members still exist, so the list cannot ask this
    // component for rows while it is being torn down.
    okButton.removeListener (this);
    paramList.setModel (nullptr);
}

int EffectPropertiesComponent::rowHeightFor (size_t longestExplanation)
{
    // Rounds up: 75 bytes give one line (21 pixels), 76 give two (42). With 0 bytes there are no
    // lines, and the lower bound of 1 keeps the height positive. The cap of 1000 lines keeps the
    // conversion to int and the product in range.
    const auto lines = (longestExplanation + bytesPerLine - 1) / bytesPerLine;
    return std::max (1, static_cast<int> (std::min<size_t> (lines, 1000)) * lineHeight);
}

KfxEffect* EffectPropertiesComponent::findEffect() const
{
    return device.installedEffects.getById (effectId);
}

void EffectPropertiesComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    g.setColour (Palette::outline);
    // The rule spans the list's width, 73 to 501. The vertical one at 144 is x = 71 inside a row,
    // between the names (ending at 58) and the explanations (starting at 90); it shows through
    // because the list's background is transparent.
    const auto y = static_cast<float> (listTop());
    g.drawLine (73.0f, y, 501.0f, y, 2.0f);
    g.drawLine (144.0f, 29.0f, 144.0f, 278.0f, 2.0f);
}

void EffectPropertiesComponent::resized()
{
    // Centres the 44-pixel button and leaves 16 pixels below it (42 - 26).
    okButton.setBounds (getWidth() / 2 - 22, getHeight() - 42, 44, 26);
}

int EffectPropertiesComponent::getNumRows()
{
    const auto* record = findEffect();
    return record != nullptr ? static_cast<int> (record->read ([] (const KfxEffectFields& f) { return f.paramHelp.size(); })) : 0;
}

void EffectPropertiesComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    const auto* record = findEffect();
    if (record == nullptr || row < 0)
        return;
    // The bounds check and the copy happen in the same read(), because the record may hold fewer
    // parameters now than when the list last counted its rows.
    const auto entry = record->read ([row] (const KfxEffectFields& f) -> std::optional<KfxParamInfo>
    {
        if (static_cast<size_t> (row) >= f.paramHelp.size())
            return std::nullopt;
        return f.paramHelp[static_cast<size_t> (row)];
    });
    if (! entry.has_value())
        return;
    const auto& param = *entry;

    // The inverted name box takes precedence: an entry with both flags set gets no pedal mark, as
    // that is drawn only in the other branch.
    if (param.blackback)
    {
        g.setColour (Palette::text);
        g.fillRect (2, 2, 54, 14);
        g.setColour (Palette::background);
        g.setFont (juce::Font());
        g.drawFittedText (text (param.name), 2, 3, 54, 12, juce::Justification::centredTop, 1);
    }
    else
    {
        if (param.pedal)
        {
            g.setColour (Palette::text);
            g.fillRect (0, 2, 10, 14);
            g.setColour (Palette::background);
            g.setFont (juce::Font());
            g.drawText ("P", 0, 3, 10, 12, juce::Justification::centred, true);
        }
        g.setFont (nameFont);
        g.setColour (Palette::text);
        g.drawFittedText (text (param.name), 13, 3, 45, 12, juce::Justification::topRight, 1);
    }

    g.setFont (explanationFont);
    g.setColour (juce::Colours::white);
    g.drawFittedText (text (param.explanation), 90, 3, width - 90, 40, juce::Justification::topLeft, 2);

    g.setColour (Palette::outline);
    // Uses the item's last pixel line, so the separator follows the row height.
    g.drawLine (0.0f, static_cast<float> (height - 1), static_cast<float> (width), static_cast<float> (height - 1), 1.0f);
}

void EffectPropertiesComponent::buttonClicked (juce::Button* button)
{
    if (button != &okButton)
        return;
    // Without an enclosing DialogWindow the click does nothing.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (1);
}
