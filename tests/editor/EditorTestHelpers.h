#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editor_tests
{
    // A mouse event on the component, as the toolkit would deliver it.
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<int> position, juce::Point<int> downPosition,
                                        bool dragged, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods, 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, &component, &component, now, downPosition.toFloat(), now, 1, dragged);
    }

    // A picture of that width and height, filled.
    inline juce::Image picture (int width, int height, juce::Colour colour = juce::Colours::orange)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), colour);
        return image;
    }
}
