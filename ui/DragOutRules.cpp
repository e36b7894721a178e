/*
 * Tests the desktop's mouse position against the screen bounds of the component's top-level
 * window.
 */
#include "ui/DragOutRules.h"

bool DragOutRules::isPointerInsideOwnWindow (const juce::Component& component)
{
    const auto* window = component.getTopLevelComponent();
    return window->isOnDesktop() && window->getScreenBounds().contains (juce::Desktop::getMousePosition());
}
