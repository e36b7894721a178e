#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Lets a quit reach the application from each of its windows. A dialog, an alert or a menu is a
// window of its own: its keys never pass the main window's key mappings, and while it is modal the
// main window's close button takes no clicks. So every other window on the desktop hears the keys of
// the quit command (once its own components have passed the key on), and a press on the close button
// that a modal window blocks requests the quit that the button would have.
class WindowQuitRelay : private juce::FocusChangeListener, private juce::MouseListener, private juce::KeyListener
{
public:
    WindowQuitRelay (juce::DocumentWindow& mainWindow, juce::ApplicationCommandManager& commands,
                     std::function<void()> requestQuit);
    ~WindowQuitRelay() override;

    // Whether the window (one on the desktop other than the main window) hears the quit keys.
    bool hearsQuitKeys (const juce::Component& window) const;

private:
    // Windows open when the focus moves or the mouse is pressed or released (a menu takes no focus).
    void reachOpenWindows();

    void globalFocusChanged (juce::Component*) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    juce::DocumentWindow& mainWindow;
    juce::ApplicationCommandManager& commands;
    std::function<void()> requestQuit;
    std::vector<juce::Component::SafePointer<juce::Component>> reached;
};
