#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
    // Puts a component on the desktop as a window of its own for the scope, so that the mouse
    // pointer can be placed over it or beside it.
    class WindowOnScreen
    {
    public:
        explicit WindowOnScreen (juce::Component& window) : component (window)
        {
            const auto size = component.getLocalBounds();
            component.addToDesktop (0);
            component.setBounds (size.withPosition (20, 20));
            component.setVisible (true);
        }

        ~WindowOnScreen() { component.removeFromDesktop(); }

        WindowOnScreen (const WindowOnScreen&) = delete;
        WindowOnScreen& operator= (const WindowOnScreen&) = delete;

        void pointInside() const { juce::Desktop::setMousePosition (component.getScreenBounds().getCentre()); }
        void pointOutside() const { juce::Desktop::setMousePosition (component.getScreenBounds().getBottomRight() + juce::Point<int> (40, 40)); }

    private:
        juce::Component& component;
    };
}
