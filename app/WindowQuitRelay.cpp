/*
 * Listens to focus changes and mouse events across the desktop and uses them as moments to look
 * for new windows, since it gets no direct notice of one opening. Each window found is given this
 * object as key listener and is remembered by a safe pointer. A quit key heard there, or a press
 * on the blocked close button, ends in the same requestQuit callback.
 */
#include "app/WindowQuitRelay.h"

#include <algorithm>

WindowQuitRelay::WindowQuitRelay (juce::DocumentWindow& window, juce::ApplicationCommandManager& commandManager,
                                  std::function<void()> quit)
    : mainWindow (window), commands (commandManager), requestQuit (std::move (quit))
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.addFocusChangeListener (this);
    desktop.addGlobalMouseListener (this);
    reachOpenWindows();
}

WindowQuitRelay::~WindowQuitRelay()
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeGlobalMouseListener (this);
    desktop.removeFocusChangeListener (this);
    // A window deleted in the meantime has a null pointer here and needs no removal.
    for (auto& window : reached)
        if (auto* component = window.getComponent())
            component->removeKeyListener (this);
}

bool WindowQuitRelay::hearsQuitKeys (const juce::Component& window) const
{
    return std::any_of (reached.begin(), reached.end(), [&window] (const auto& w) { return w.getComponent() == &window; });
}

void WindowQuitRelay::reachOpenWindows()
{
    // Dropping the dead pointers first keeps the list from growing with each dialog that was
    // opened and closed.
    reached.erase (std::remove_if (reached.begin(), reached.end(), [] (const auto& w) { return w == nullptr; }), reached.end());

    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || window == &mainWindow || hearsQuitKeys (*window))
            continue;
        window->addKeyListener (this);
        reached.emplace_back (window);
    }
}

void WindowQuitRelay::globalFocusChanged (juce::Component*)
{
    reachOpenWindows();
}

void WindowQuitRelay::mouseDown (const juce::MouseEvent& event)
{
    // A global listener hears a press that a modal window blocks, and only the press.
    auto* close = mainWindow.getCloseButton();
    const auto onClose = close != nullptr && event.eventComponent != nullptr
                      && (event.eventComponent == close || close->isParentOf (event.eventComponent));
    // An unblocked button handles its own click, so asking here as well would request the quit
    // twice.
    if (onClose && close->isCurrentlyBlockedByAnotherModalComponent())
    {
        requestQuit();
        return;
    }
    reachOpenWindows();
}

void WindowQuitRelay::mouseUp (const juce::MouseEvent&)
{
    reachOpenWindows();
}

bool WindowQuitRelay::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto* mappings = commands.getKeyMappings();
    // Returning false lets the key travel on to other handlers; true below marks it as used.
    if (mappings == nullptr || ! mappings->getKeyPressesAssignedToCommand (juce::StandardApplicationCommandIDs::quit).contains (key))
        return false;
    requestQuit();
    return true;
}
