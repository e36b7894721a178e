#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The strip across the top of the main window that picks the page: exactly one of the four tabs is
// selected; picking another sends a change message.
class PageTabs : public juce::Component, public juce::ChangeBroadcaster
{
public:
    enum Tab { effectTab = 0, patchTab = 1, editorTab = 2, newsTab = 3 };

    virtual int getSelectedTab() const = 0;
    // Selects the tab as a click on it does (asynchronous change message); nothing when it is
    // selected already or cannot be picked.
    virtual void selectTab (int tab) = 0;
    // Selects the Effect tab, the change message sent at once.
    virtual void selectEffectTab() = 0;
};
