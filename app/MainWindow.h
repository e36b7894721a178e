#pragma once

#include "app/ShellServices.h"
#include "app/WindowQuitRelay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MainContentComponent;

// The application's one window: its own title bar (drawn by the look-and-feel), the menu bar inside
// the window and the main content. A quit can be asked for from every window of the application
// (WindowQuitRelay).
class MainWindow : public juce::DocumentWindow, public juce::MenuBarModel
{
public:
    // requestQuit: what the close button (and the quit key in another window) asks for; empty, the
    // running application's quit.
    explicit MainWindow (const juce::String& name, ShellServices services = ShellServices::process(),
                         std::function<void()> requestQuit = {});
    ~MainWindow() override;

    void closeButtonPressed() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int itemId, int topLevelMenuIndex) override;

    MainContentComponent* getMainContent() const;
    const WindowQuitRelay& getQuitRelay() const { return *quitRelay; }

private:
    juce::String editMenuName, helpMenuName;
    ShellServices services;
    std::function<void()> requestQuit;
    std::unique_ptr<WindowQuitRelay> quitRelay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
