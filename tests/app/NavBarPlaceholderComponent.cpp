/*
 * Keeps four text tabs as one exclusive group whose toggle states are the only record of the
 * selection. Both select methods set the toggles silently, then send one message: selectTab posts
 * it, selectEffectTab calls the listeners before it returns.
 */
#include "NavBarPlaceholderComponent.h"
#include "ui/Palette.h"

#include "ui/AppFonts.h"

NavBarPlaceholderComponent::NavBarPlaceholderComponent()
{
    const char* const names[] = { "Effect", "Patch", "Editor", "News" };
    for (int i = 0; i < 4; ++i)
    {
        auto& tab = tabs[static_cast<size_t> (i)];
        tab.setButtonText (juce::translate (names[i]));
        tab.setColour (juce::TextButton::textColourOnId, Palette::accent);
        // The index is captured by value, as i changes with the loop.
        tab.onClick = [this, i] { selectTab (i); };
        addAndMakeVisible (tab);
    }
    tabs[effectTab].setToggleState (true, juce::dontSendNotification);
}

int NavBarPlaceholderComponent::getSelectedTab() const
{
    // The effect tab is the fallback, so a valid tab is returned even if none is toggled.
    for (const auto tab : { patchTab, editorTab, newsTab })
        if (tabs[static_cast<size_t> (tab)].getToggleState())
            return tab;
    return effectTab;
}

void NavBarPlaceholderComponent::selectTab (int tab)
{
    // The range is tested first, since the array is indexed in the same condition.
    if (tab < effectTab || tab > newsTab || tabs[static_cast<size_t> (tab)].getToggleState())
        return;

    for (int i = 0; i < 4; ++i)
        tabs[static_cast<size_t> (i)].setToggleState (i == tab, juce::dontSendNotification);
    sendChangeMessage();
}

void NavBarPlaceholderComponent::selectEffectTab()
{
    if (tabs[effectTab].getToggleState())
        return;
    for (int i = 0; i < 4; ++i)
        tabs[static_cast<size_t> (i)].setToggleState (i == effectTab, juce::dontSendNotification);
    sendSynchronousChangeMessage();
}

void NavBarPlaceholderComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::panelBody);
    g.setColour (Palette::outline);
    g.fillRect (0, getHeight() - 2, getWidth(), 2);

    g.setColour (Palette::text);
    g.setFont (getAppFont (juce::Font::bold, 17.0f));
    g.drawText ("VORN Tonvara", getWidth() - 20 - 160, 30, 160, 20, juce::Justification::centredRight, true);
}

void NavBarPlaceholderComponent::resized()
{
    const auto cx = getWidth() / 2;
    // Centred where the tab pictures will sit (72 wide at cx - 204, cx - 92, cx + 20, cx + 132),
    // wider so that the captions fit in either language.
    const int left[] = { cx - 204, cx - 92, cx + 20, cx + 132 }; // Effect, Patch, Editor, News
    // At width 1280, cx is 640: the first tab covers 420 to 524 and the second starts at 532, a
    // gap of 8.
    for (int i = 0; i < 4; ++i)
        tabs[static_cast<size_t> (i)].setBounds (left[i] - 16, 42, 104, 20);
}
