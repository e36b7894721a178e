/*
 * Draws the page's pictures as vector shapes and hands them out through the image cache. A call to
 * get forms a cache key from the id, takes the pixel size from sizeOf and passes a callback that
 * leads through draw to the shape's own function. The shapes use fixed coordinates, so they fit
 * only the sizes that sizeOf returns, and a new id needs a case in both switches.
 */
#include "library/EffectPageImages.h"

#include "ui/AppImages.h"
#include "ui/Palette.h"

namespace EffectPageImages
{
    namespace
    {
        // Hash codes under which the images live in the toolkit's cache.
        constexpr juce::int64 cacheKeyBase = 0x546f6e7645667800; // "TonvEfx\0"

        const juce::Colour restoreArrow (0, 214, 232);
        const juce::Colour starColour (247, 170, 103);

        void drawRestore (juce::Graphics& g)
        {
            // Three quarters of a circle, its open end at the top left, with the arrow head there.
            const juce::Point<float> centre (36.0f, 36.0f);
            const float radius = 22.0f;
            juce::Path arc;
            // Angles run clockwise from twelve o'clock, here from -63 to 243 degrees, which leaves
            // a gap of 54 degrees around nine o'clock.
            arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f,
                               juce::MathConstants<float>::pi * -0.35f, juce::MathConstants<float>::pi * 1.35f, true);
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            // The translucent disc goes down first, so that the arrow stands out against whatever
            // picture lies below.
            g.fillEllipse (6.0f, 6.0f, 60.0f, 60.0f);
            g.setColour (restoreArrow);
            g.strokePath (arc, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

            // Uses the same angle as the start of the arc, so the head sits on its upper end, at
            // about (16.4, 26.0). Change both angles together.
            const auto tip = centre.getPointOnCircumference (radius, juce::MathConstants<float>::pi * -0.35f);
            juce::Path head;
            head.addTriangle (tip.x - 12.0f, tip.y - 7.0f, tip.x + 10.0f, tip.y - 12.0f, tip.x + 2.0f, tip.y + 10.0f);
            g.fillPath (head);
        }

        void drawStarOutline (juce::Graphics& g)
        {
            juce::Path star;
            // Five points with an inner radius of 6 and an outer one of 14; the start angle of 0
            // turns the first point straight up.
            star.addStar ({ 16.0f, 16.5f }, 5, 6.0f, 14.0f, 0.0f);
            g.setColour (starColour);
            g.strokePath (star, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered));
        }

        // A plate with a point to the left, in the colours of one button state.
        void drawLoadPlate (juce::Graphics& g, juce::Colour face, juce::Colour rim)
        {
            // The outline keeps 2 pixels from the edges of the 254 x 46 image, because half of the
            // 2.5 pixel rim falls outside the path and would otherwise be cut off. The point at y
            // = 23 is midway between 2 and 44.
            juce::Path plate;
            plate.startNewSubPath (2.0f, 23.0f);
            plate.lineTo (24.0f, 2.0f);
            plate.lineTo (244.0f, 2.0f);
            plate.quadraticTo (252.0f, 2.0f, 252.0f, 10.0f);
            plate.lineTo (252.0f, 36.0f);
            plate.quadraticTo (252.0f, 44.0f, 244.0f, 44.0f);
            plate.lineTo (24.0f, 44.0f);
            plate.closeSubPath();

            g.setGradientFill (juce::ColourGradient::vertical (face.brighter (0.15f), 2.0f, face.darker (0.1f), 44.0f));
            g.fillPath (plate);
            g.setColour (rim);
            g.strokePath (plate, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered));
        }

        void draw (juce::Graphics& g, Id id)
        {
            switch (id)
            {
                case Id::restore:      drawRestore (g); break;
                case Id::starOutline:  drawStarOutline (g); break;
                case Id::loadNormal:   drawLoadPlate (g, juce::Colour (152, 206, 222), Palette::outline); break;
                case Id::loadOver:     drawLoadPlate (g, juce::Colour (184, 228, 240), Palette::outline); break;
                case Id::loadDown:     drawLoadPlate (g, juce::Colour (104, 168, 188), Palette::outline); break;
                case Id::loadDisabled: drawLoadPlate (g, juce::Colour (96, 106, 118), Palette::panelHeading); break;
            }
        }
    }

    juce::Rectangle<int> sizeOf (Id id)
    {
        switch (id)
        {
            case Id::restore:      return { 72, 72 };
            case Id::starOutline:  return { 32, 32 };
            case Id::loadNormal:
            case Id::loadOver:
            case Id::loadDown:
            case Id::loadDisabled: return { 254, 46 };
        }
        // Reached only by a value that is none of the enumerators.
        return {};
    }

    juce::Image get (Id id)
    {
        // The low byte of the base is zero, so adding the id gives each picture its own key, from
        // base + 0 for restore to base + 5 for loadDisabled.
        return AppImages::cached (cacheKeyBase + static_cast<juce::int64> (id), sizeOf (id), [id] (juce::Graphics& g) { draw (g, id); });
    }
}
