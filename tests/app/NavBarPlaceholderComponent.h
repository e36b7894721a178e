#pragma once

#include "app/PageTabs.h"
#include "ui/TNTransparentButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Stands in for the navigation bar in the shell's tests, which have no device model at hand: the
// 98-pixel strip with the four page tabs (Effect, Patch, Editor, News) as plain captions. Picking
// another tab sends a change message.
class NavBarPlaceholderComponent : public PageTabs
{
public:
    NavBarPlaceholderComponent();

    int getSelectedTab() const override;

    // Toggles the tab on and the others off and sends an asynchronous change message; nothing when
    // it is already selected.
    void selectTab (int tab) override;
    void selectEffectTab() override;

    TNTransparentButton& getTabButton (int tab) { return tabs[static_cast<size_t> (tab)]; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::array<TNTransparentButton, 4> tabs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NavBarPlaceholderComponent)
};
