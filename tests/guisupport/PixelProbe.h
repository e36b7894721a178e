#pragma once

#include <juce_graphics/juce_graphics.h>

namespace pixels
{
    inline bool near (juce::Colour a, juce::Colour b, int tolerance = 8)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    // Whether any pixel of the area differs from the colour by more than the tolerance.
    inline bool anyDiffers (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
    {
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! near (image.getPixelAt (x, y), colour, tolerance))
                    return true;
        return false;
    }

    // Whether every pixel of the area is fully transparent.
    inline bool allTransparent (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }

    // The leftmost column in the rows of the area whose pixel differs from the colour; -1 when none.
    inline int firstDifferingColumn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
    {
        area = area.getIntersection (image.getBounds());
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (! near (image.getPixelAt (x, y), colour, tolerance))
                    return x;
        return -1;
    }
}
