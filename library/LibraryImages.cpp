/*
 * Draws small pictures from vector shapes and hands them out through AppImages::cached, each under
 * a 64-bit key. Different looks need different keys, so a triangle's key is computed from its
 * direction and state.
 */
#include "library/LibraryImages.h"

#include "library/PatchListColours.h"
#include "ui/AppImages.h"

namespace LibraryImages
{
    namespace
    {
        // The low byte is zero, which leaves the offsets 1 to 255 for the pictures here.
        constexpr juce::int64 cacheKeyBase = 0x4c69627261727900; // "Library\0"
        constexpr juce::int64 warningKey = cacheKeyBase + 1;
        constexpr juce::int64 arrowKey = cacheKeyBase + 2;
        // Triangles take offsets 16 to 19 (up) and 24 to 27 (down), clear of the two single keys.
        constexpr juce::int64 triangleKeyBase = cacheKeyBase + 16;

        juce::Colour colourOf (ButtonState state)
        {
            switch (state)
            {
                case ButtonState::normal:   return PatchListColours::triangleNormal;
                case ButtonState::over:     return PatchListColours::triangleOver;
                case ButtonState::pressed:  return PatchListColours::trianglePressed;
                case ButtonState::disabled: return PatchListColours::triangleDisabled;
            }
            // Reached only for a value outside the enumeration.
            return PatchListColours::triangleNormal;
        }
    }

    juce::Image warningSign()
    {
        return AppImages::cached (warningKey, { 32, 32 }, [] (juce::Graphics& g)
        {
            g.setColour (PatchListColours::warningFill);
            // The corners stay one pixel inside the 32 x 32 image. Bar and dot below are both 4
            // wide from x = 14, hence centred on 16.
            g.fillPath (AppImages::polygon ({ { 16.0f, 1.0f }, { 31.0f, 16.0f }, { 16.0f, 31.0f }, { 1.0f, 16.0f } }));

            g.setColour (PatchListColours::warningMark);
            g.fillRoundedRectangle (14.0f, 7.0f, 4.0f, 12.0f, 1.5f);
            g.fillEllipse (14.0f, 21.0f, 4.0f, 4.0f);
        });
    }

    juce::Image triangle (Triangle direction, ButtonState state)
    {
        // A pressed down triangle gets 16 + 8 + 2 = offset 26. The step of 8 has room for eight
        // states; a ninth would run into the other direction's keys.
        const auto key = triangleKeyBase + (direction == Triangle::up ? 0 : 8) + static_cast<juce::int64> (state);
        return AppImages::cached (key, { 20, 12 }, [direction, state] (juce::Graphics& g)
        {
            juce::Path shape;
            if (direction == Triangle::up)
                shape.addTriangle (10.0f, 1.0f, 19.0f, 11.0f, 1.0f, 11.0f);
            else
                shape.addTriangle (1.0f, 1.0f, 19.0f, 1.0f, 10.0f, 11.0f);
            g.setColour (colourOf (state));
            g.fillPath (shape);
        });
    }

    juce::Image saveArrow()
    {
        return AppImages::cached (arrowKey, { 70, 50 }, [] (juce::Graphics& g)
        {
            g.setColour (PatchListColours::saveArrow);
            // The shaft is 16 high and the head 40, both centred on the tip's y = 25.
            g.fillPath (AppImages::polygon ({ { 4.0f, 17.0f }, { 40.0f, 17.0f }, { 40.0f, 5.0f }, { 66.0f, 25.0f },
                                              { 40.0f, 45.0f }, { 40.0f, 33.0f }, { 4.0f, 33.0f } }));
        });
    }
}
