#pragma once

#include <gtest/gtest.h>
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

    // With the container on the screen: a pointer over its window offers no files to drag out (the
    // toolkit also asks while its own drag picture hides the window, and the drag must still reach
    // the targets in it), a pointer beside the window offers one.
    template <typename Container>
    void expectFilesOfferedOnlyOutsideTheWindow (Container& container, const juce::DragAndDropTarget::SourceDetails& details)
    {
        const WindowOnScreen window (container);
        juce::StringArray files;
        bool canMove = false;
        window.pointInside();
        EXPECT_FALSE (container.shouldDropFilesWhenDraggedExternally (details, files, canMove)) << "the pointer is over the window";
        EXPECT_TRUE (files.isEmpty());
        window.pointOutside();
        EXPECT_TRUE (container.shouldDropFilesWhenDraggedExternally (details, files, canMove)) << "the pointer has left it";
        EXPECT_EQ (files.size(), 1);
    }
}
