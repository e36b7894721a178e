/*
 * Shows a message above up to two buttons and ends the enclosing dialog window with a result. A
 * posted notice goes through launch, which sizes the content and hands its ownership to the
 * window; a click later finds that window by walking up the parents.
 */
#include "ui/TNDialogComponent.h"
#include "ui/Palette.h"

#include "ui/AppFonts.h"
#include "ui/DialogLauncher.h"

namespace
{
    const juce::Colour dialogBackground (28, 32, 38);
    constexpr int noticeWidth = 352, noticeHeight = 124;
}

TNDialogComponent::TNDialogComponent (const juce::String& text, bool showOk, bool showCancel)
    : message (text)
{
    if (showOk)
    {
        okButton.setButtonText (juce::translate ("OK"));
        okButton.addListener (this);
        addAndMakeVisible (okButton);
    }
    if (showCancel)
    {
        cancelButton.setButtonText (juce::translate ("Cancel"));
        cancelButton.addListener (this);
        addAndMakeVisible (cancelButton);
    }
}

void TNDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (dialogBackground);

    juce::AttributedString text;
    text.setJustification (juce::Justification::horizontallyCentred);
    text.append (message, getAppFont (juce::Font::bold, 15.0f), Palette::text);

    juce::TextLayout layout;
    // Leaves 8 pixels on either side, and at least 1 pixel of layout width in a very narrow
    // dialog.
    const auto maxWidth = static_cast<float> (juce::jmax (getWidth() - 16, 1));
    layout.createLayout (text, maxWidth);
    layout.draw (g, { 8.0f, 32.0f, maxWidth, juce::jmax (layout.getHeight(), 1.0f) });
}

void TNDialogComponent::resized()
{
    // A Cancel button that was not asked for was never made visible, and OK is then centred: at
    // (352 - 44) / 2 = 154 in a notice. With both, OK spans 108 to 152 and Cancel 208 to 267.
    const auto x = cancelButton.isVisible() ? 108 : (getWidth() - 44) / 2;
    okButton.setBounds (x, getHeight() - 42, 44, 26);
    cancelButton.setBounds (208, getHeight() - 42, 59, 26);
}

void TNDialogComponent::buttonClicked (juce::Button* button)
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (button == &okButton ? 1 : 0);
}

juce::DialogWindow* TNDialogComponent::launch (std::unique_ptr<juce::Component> content, const juce::String& title,
                                               int width, int height)
{
    if (content == nullptr)
        return nullptr;

    content->setSize (width, height);

    // Only the dialog's own buttons (or the program) end it.
    return launchDialogWindow (std::move (content), title, dialogBackground, false, false);
}

void TNDialogComponent::postNotice (const juce::String& message, const juce::String& title)
{
    // The strings are captured by value because the caller may have returned before the message
    // runs.
    juce::MessageManager::callAsync ([message, title]
    {
        launch (std::make_unique<TNDialogComponent> (message, true, false), title, noticeWidth, noticeHeight);
    });
}
