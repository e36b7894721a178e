#pragma once

#include "ui/TNTransparentButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Holds the place of the navigation bar: the 98-pixel strip with the four page tabs (Effect, Patch,
// Editor, News) as plain captions. Picking another tab sends a change message.
class NavBarPlaceholderComponent : public juce::Component, public juce::ChangeBroadcaster
{
public:
    enum Tab { effectTab = 0, patchTab = 1, editorTab = 2, newsTab = 3 };

    NavBarPlaceholderComponent();

    int getSelectedTab() const;

    // Toggles the tab on and the others off and sends an asynchronous change message; nothing when
    // it is already selected.
    void selectTab (int tab);
    void selectEffectTab() { selectTab (effectTab); }

    TNTransparentButton& getTabButton (int tab) { return tabs[static_cast<size_t> (tab)]; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::array<TNTransparentButton, 4> tabs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NavBarPlaceholderComponent)
};
