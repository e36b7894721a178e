#pragma once

#include "app/ShellServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;

// The application's one window: its own title bar (drawn by the look-and-feel), the menu bar inside
// the window and the main content.
class MainWindow : public juce::DocumentWindow, public juce::MenuBarModel
{
public:
    explicit MainWindow (const juce::String& name, ShellServices services = ShellServices::process());
    ~MainWindow() override;

    void closeButtonPressed() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int itemId, int topLevelMenuIndex) override;

    MainContentComponent* getMainContent() const;

private:
    juce::String editMenuName, helpMenuName;
    ShellServices services;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
