/*
 * Paints the editor's pictures with drawing calls and hands them out as cached images. get()
 * builds a cache key from the Id and passes on the pixel size from sizeOf(), with a callback that
 * runs draw(). draw() picks the painter for the Id, and the painters use fixed coordinates laid
 * out for the size sizeOf() gives, so the two must change together. drawHalf() and cursorFrom()
 * both go through get() and show the result at half its pixels. A new Id therefore needs an entry
 * in both switches.
 */
#include "editor/EditorImages.h"

#include "editor/EditorColours.h"
#include "ui/AppImages.h"

namespace EditorImages
{
    namespace
    {
        // Hash codes under which the images live in the toolkit's cache ("TnvEdit\0").
        constexpr juce::int64 cacheKeyBase = 0x546e764564697400;

        // Several painters share these colours: shadow appears in the lamp, the foot switch and
        // the range symbol, and markerRed in both the slots-full cursor and the insertion marker,
        // so a change here alters them together.
        const juce::Colour metal (143, 159, 167);
        const juce::Colour steel (190, 196, 204);
        const juce::Colour shadow (24, 28, 33);
        const juce::Colour lampGlow (255, 84, 60);
        const juce::Colour warningYellow (247, 200, 70);
        const juce::Colour markerRed (226, 48, 40);

        // Round caps and joints reach half the width beyond the path, so a path needs that much
        // room at the image edge. The warning triangle, stroked 4 wide from x = 4, starts at x =
        // 2.
        juce::PathStrokeType stroke (float width)
        {
            return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
        }

        // Both states share one geometry and differ in colour alone, so switching a lamp does not
        // make it jump. The dark rim is the lens grown by 4 on each side, from 2 to 46 in a
        // 48-pixel image.
        void drawLamp (juce::Graphics& g, bool on)
        {
            const juce::Rectangle<float> lens (6.0f, 6.0f, 36.0f, 36.0f);
            g.setColour (shadow);
            g.fillEllipse (lens.expanded (4.0f));
            if (on)
            {
                // The last argument makes the gradient radial: it starts at (20, 18), up and left
                // of the lens centre (24, 24), which makes the lens look lit from that side.
                g.setGradientFill (juce::ColourGradient (lampGlow.brighter (0.6f), 20.0f, 18.0f,
                                                         lampGlow.darker (0.3f), 40.0f, 42.0f, true));
            }
            else
            {
                g.setGradientFill (juce::ColourGradient (juce::Colour (110, 52, 48), 20.0f, 18.0f,
                                                         juce::Colour (60, 28, 26), 40.0f, 42.0f, true));
            }
            g.fillEllipse (lens);
            // The same reflection is fainter on a lamp that is off, so the glass still shows
            // without looking lit.
            g.setColour (juce::Colours::white.withAlpha (on ? 0.7f : 0.25f));
            g.fillEllipse (14.0f, 12.0f, 10.0f, 7.0f);
        }

        // A plate 240 x 32; each end is pointed (an arrow tip) or notched (a V cut into it).
        void drawNamePlate (juce::Graphics& g, bool pointedLeft, bool pointedRight)
        {
            juce::Path plate;
            // The outline runs clockwise from the top left. tip is the depth of a point or notch,
            // and mid = 16 is the height at which both reach their deepest place.
            const float w = 240.0f, h = 32.0f, tip = 14.0f, mid = h * 0.5f;
            plate.startNewSubPath (tip, 0.0f);
            plate.lineTo (w - tip, 0.0f);
            // For a pointed end this goes to (240, 16). For a notched end both coordinates fall
            // back to the current point (226, 0), so the line has no length and the branch below
            // draws the end.
            plate.lineTo (pointedRight ? w : w - tip, pointedRight ? mid : 0.0f);
            if (! pointedRight)
            {
                // The notch goes out to the corner (240, 0), in to (226, 16) and out again to
                // (240, 32).
                plate.lineTo (w, 0.0f);
                plate.lineTo (w - tip, mid);
                plate.lineTo (w, h);
            }
            plate.lineTo (w - tip, h);
            plate.lineTo (tip, h);
            // The left end is walked from bottom to top, the reverse of the right end, so that the
            // outline stays one loop that does not cross itself.
            if (pointedLeft)
            {
                plate.lineTo (0.0f, mid);
            }
            else
            {
                plate.lineTo (0.0f, h);
                plate.lineTo (tip, mid);
                plate.lineTo (0.0f, 0.0f);
            }
            plate.closeSubPath();
            g.setColour (EditorColours::darkInk);
            g.fillPath (plate);
        }

        void drawFootSwitch (juce::Graphics& g, bool pressed)
        {
            // The nut spans 10 to 94, and its shadow lies 4 lower and ends at 98, inside the
            // 104-pixel image.
            const juce::Rectangle<float> nut (10.0f, 10.0f, 84.0f, 84.0f);
            g.setColour (shadow);
            g.fillEllipse (nut.translated (0.0f, 4.0f));
            g.setGradientFill (juce::ColourGradient (steel.brighter (0.3f), 30.0f, 20.0f, metal.darker (0.5f), 80.0f, 96.0f, true));
            g.fillEllipse (nut);
            // reduced() takes the amount off each side: the released cap is 84 - 36 = 48 wide, the
            // pressed one 84 - 48 = 36 wide and 3 pixels lower, which makes it look pushed in.
            const auto cap = nut.reduced (pressed ? 24.0f : 18.0f).translated (0.0f, pressed ? 3.0f : 0.0f);
            g.setColour (pressed ? metal.darker (0.4f) : steel);
            g.fillEllipse (cap);
            g.setColour (shadow.withAlpha (0.6f));
            g.drawEllipse (cap, 2.0f);
        }

        void drawOutputIcon (juce::Graphics& g)
        {
            // A jack socket with an arrow leaving it.
            g.setColour (EditorColours::darkInk);
            g.fillRoundedRectangle (3.0f, 10.0f, 12.0f, 18.0f, 2.0f);
            g.setColour (EditorColours::lightInk);
            g.fillEllipse (6.0f, 16.0f, 6.0f, 6.0f);
            juce::Path arrow;
            // The head sits at the end of the line, so drawing from y = 9 to y = 0.5 makes the
            // arrow point up. The head takes 7 of those 8.5 pixels.
            arrow.addArrow ({ 9.0f, 9.0f, 9.0f, 0.5f }, 2.5f, 8.0f, 7.0f);
            g.setColour (EditorColours::darkInk);
            g.fillPath (arrow);
            g.drawLine (15.0f, 19.0f, 22.0f, 19.0f, 3.0f);
        }

        void drawEmptySlotBand (juce::Graphics& g)
        {
            // The band fills the whole image, so its 406 x 48 and the text area below must match
            // the entry in sizeOf().
            g.setColour (EditorColours::darkInk.withAlpha (0.18f));
            g.fillRoundedRectangle (0.0f, 0.0f, 406.0f, 48.0f, 8.0f);
            g.setColour (EditorColours::darkInk);
            g.setFont (juce::Font (30.0f, juce::Font::bold));
            g.drawText ("EMPTY", 0, 0, 406, 48, juce::Justification::centred, false);
        }

        void drawMissingEffect (juce::Graphics& g)
        {
            g.setColour (EditorColours::darkInk);
            g.drawEllipse (3.0f, 3.0f, 52.0f, 52.0f, 4.0f);
            juce::Path mark;
            mark.startNewSubPath (20.0f, 22.0f);
            // The first curve arches from left to right and the second brings the mark down to
            // (29, 37). With its round cap the stroke ends at 39.5, which leaves a gap of 1.5
            // above the dot at 41.
            mark.cubicTo (20.0f, 10.0f, 39.0f, 10.0f, 39.0f, 22.0f);
            mark.cubicTo (39.0f, 29.0f, 29.0f, 29.0f, 29.0f, 37.0f);
            g.strokePath (mark, stroke (5.0f));
            g.fillEllipse (26.0f, 41.0f, 6.0f, 6.0f);
        }

        void drawWarning (juce::Graphics& g)
        {
            juce::Path triangle;
            triangle.addTriangle (43.5f, 4.0f, 83.0f, 86.0f, 4.0f, 86.0f);
            g.setColour (warningYellow);
            g.fillPath (triangle);
            // The edge is stroked after the fill, so its inner half covers the rim of the yellow.
            // The bar and the dot below are both centred on x = 43.5, the apex of the triangle.
            g.setColour (EditorColours::darkInk);
            g.strokePath (triangle, stroke (4.0f));
            g.fillRoundedRectangle (39.0f, 28.0f, 9.0f, 34.0f, 4.0f);
            g.fillEllipse (38.5f, 68.0f, 10.0f, 10.0f);
        }

        void drawPressIcon (juce::Graphics& g)
        {
            juce::Path arrow;
            // The tip ends at y = 30, which leaves 4 pixels between it and the switch body that
            // starts at 34.
            arrow.addArrow ({ 14.0f, 2.0f, 14.0f, 30.0f }, 5.0f, 16.0f, 12.0f);
            g.setColour (EditorColours::darkInk);
            g.fillPath (arrow);
            g.fillRoundedRectangle (3.0f, 34.0f, 22.0f, 11.0f, 3.0f);
        }

        void drawSwitchIcon (juce::Graphics& g)
        {
            g.setColour (EditorColours::darkInk);
            // Half of the 3-pixel line lies outside the ellipse, so the ring covers 0.5 to 25.5 in
            // a height of 26 and just fits.
            g.drawEllipse (3.0f, 2.0f, 22.0f, 22.0f, 3.0f);
            g.fillEllipse (9.0f, 8.0f, 10.0f, 10.0f);
        }

        // kind: 0 half note (hollow head), 1 quarter, 2 eighth, 3 sixteenth, 4 thirty-second note.
        void drawNote (juce::Graphics& g, int kind, bool dotted)
        {
            g.setColour (EditorColours::darkInk);
            const juce::Rectangle<float> head (8.0f, 32.0f, 14.0f, 10.0f);
            juce::Path headPath;
            headPath.addEllipse (head);
            // Turning the head about its own centre tilts it without moving it away from the stem,
            // whose position is taken from the untilted rectangle.
            headPath.applyTransform (juce::AffineTransform::rotation (-0.45f, head.getCentreX(), head.getCentreY()));
            if (kind == 0)
                g.strokePath (headPath, juce::PathStrokeType (2.5f));
            else
                g.fillPath (headPath);

            // The stem stands one pixel inside the right edge of the head, at x = 21, so that the
            // two overlap and no gap shows.
            const float stemX = head.getRight() - 1.0f;
            g.drawLine (stemX, 6.0f, stemX, head.getCentreY(), 2.5f);

            // Kinds 0 and 1 have no flag, and jmax keeps the half note from giving -1. Kinds 2, 3
            // and 4 have one, two and three flags.
            const int flags = juce::jmax (0, kind - 1);
            for (int f = 0; f < flags; ++f)
            {
                juce::Path flag;
                // The flags hang from y = 6, 13 and 20. The lowest ends at 33, above the foot of
                // the stem at 37.
                const float y = 6.0f + 7.0f * float (f);
                flag.startNewSubPath (stemX, y);
                flag.quadraticTo (stemX + 12.0f, y + 4.0f, stemX + 9.0f, y + 13.0f);
                g.strokePath (flag, stroke (2.5f));
            }

            // The dot lies right of the head. draw() asks for it with two flags at most, which end
            // at y = 26, so it stays clear of them.
            if (dotted)
                g.fillEllipse (30.0f, 34.0f, 5.0f, 5.0f);
        }

        // An arrow pointer at the top-left of a 64 x 64 cursor, with a badge at the lower right.
        void drawPointer (juce::Graphics& g)
        {
            const auto arrow = AppImages::polygon ({ { 2.0f, 2.0f }, { 2.0f, 38.0f }, { 11.0f, 30.0f }, { 17.0f, 43.0f },
                                                     { 23.0f, 40.0f }, { 17.0f, 28.0f }, { 29.0f, 28.0f } });
            g.setColour (juce::Colours::black);
            g.fillPath (arrow);
            // A light edge around a dark body keeps the pointer visible on both dark and light
            // backgrounds.
            g.setColour (juce::Colours::white);
            g.strokePath (arrow, juce::PathStrokeType (2.0f));
        }

        void drawCursor (juce::Graphics& g, Id id)
        {
            drawPointer (g);
            const juce::Rectangle<float> badge (32.0f, 32.0f, 28.0f, 28.0f);
            g.setColour (juce::Colours::white);
            g.fillEllipse (badge);
            g.setColour (juce::Colours::black);
            g.drawEllipse (badge, 2.0f);
            // The symbols are placed relative to the badge centre (46, 46) and must stay within
            // its radius of 14. They inherit the black set for the ring unless a case sets its own
            // colour.
            const auto c = badge.getCentre();
            switch (id)
            {
                case Id::cursorNormal:
                {
                    // A grabbing hand: four knuckles over a palm.
                    g.fillRoundedRectangle (c.x - 9.0f, c.y - 2.0f, 18.0f, 11.0f, 4.0f);
                    // The knuckles are 5 wide but 4.5 apart, so neighbours overlap by half a pixel
                    // and join into one hand.
                    for (int k = 0; k < 4; ++k)
                        g.fillEllipse (c.x - 9.0f + 4.5f * float (k), c.y - 7.0f, 5.0f, 7.0f);
                    break;
                }
                case Id::cursorInsert:
                    g.fillRect (c.x - 9.0f, c.y - 2.0f, 18.0f, 4.0f);
                    g.fillRect (c.x - 2.0f, c.y - 9.0f, 4.0f, 18.0f);
                    break;
                case Id::cursorSlotsFull:
                    g.setColour (markerRed);
                    g.drawEllipse (badge.reduced (4.0f), 3.0f);
                    // The bar runs 9.2 pixels from the centre each way, so its ends lie within the
                    // ring, whose line covers radii 8.5 to 11.5.
                    g.drawLine (c.x - 6.5f, c.y + 6.5f, c.x + 6.5f, c.y - 6.5f, 3.0f);
                    break;
                case Id::cursorPick:
                    g.fillRect (c.x - 8.0f, c.y - 8.0f, 16.0f, 3.0f);
                    g.fillRect (c.x - 2.0f, c.y - 10.0f, 4.0f, 2.0f);
                    g.fillRoundedRectangle (c.x - 6.0f, c.y - 4.0f, 12.0f, 13.0f, 2.0f);
                    break;
                case Id::cursorRange:
                {
                    g.drawEllipse (c.x - 9.0f, c.y + 1.0f, 7.0f, 7.0f, 2.0f);
                    g.drawEllipse (c.x + 2.0f, c.y + 1.0f, 7.0f, 7.0f, 2.0f);
                    // Each blade starts at one handle ring and ends on the opposite side, so the
                    // two cross above the handles. drawRangeSymbol() builds its larger scissors
                    // the same way.
                    g.drawLine (c.x - 3.0f, c.y + 2.0f, c.x + 5.0f, c.y - 9.0f, 2.0f);
                    g.drawLine (c.x + 3.0f, c.y + 2.0f, c.x - 5.0f, c.y - 9.0f, 2.0f);
                    break;
                }
                // Another Id would give a pointer with a blank badge, but draw() passes just the
                // five cursor Ids.
                default:
                    break;
            }
        }

        void drawInactiveSymbol (juce::Graphics& g)
        {
            g.setColour (EditorColours::cable);
            g.fillRoundedRectangle (4.0f, 4.0f, 52.0f, 56.0f, 8.0f);
            g.setColour (juce::Colour (106, 118, 121));
            g.drawRoundedRectangle (4.0f, 4.0f, 52.0f, 56.0f, 8.0f, 3.0f);
            // The cross is centred on (30, 32), the middle of the 60 x 64 image.
            g.drawLine (16.0f, 18.0f, 44.0f, 46.0f, 4.0f);
            g.drawLine (44.0f, 18.0f, 16.0f, 46.0f, 4.0f);
        }

        void drawRangeSymbol (juce::Graphics& g)
        {
            g.setColour (shadow.withAlpha (0.85f));
            g.fillRoundedRectangle (2.0f, 2.0f, 56.0f, 56.0f, 10.0f);
            g.setColour (juce::Colours::white);
            g.drawEllipse (13.0f, 34.0f, 12.0f, 12.0f, 3.0f);
            g.drawEllipse (35.0f, 34.0f, 12.0f, 12.0f, 3.0f);
            g.drawLine (23.0f, 35.0f, 40.0f, 12.0f, 3.5f);
            g.drawLine (37.0f, 35.0f, 20.0f, 12.0f, 3.5f);
        }

        void drawInsertionMarker (juce::Graphics& g)
        {
            g.setColour (markerRed);
            // The stem overlaps each end bar by 2 pixels, from 4 to 6 and from 108 to 110, so that
            // the beam has no gaps.
            g.fillRect (11.0f, 4.0f, 4.0f, 106.0f);
            g.fillRoundedRectangle (2.0f, 0.0f, 22.0f, 6.0f, 2.0f);
            g.fillRoundedRectangle (2.0f, 108.0f, 22.0f, 6.0f, 2.0f);
        }

        void draw (juce::Graphics& g, Id id)
        {
            // There is no default case: an Id without an entry leaves its image blank, and a
            // compiler that checks enum switches can warn about it.
            switch (id)
            {
                case Id::lampOff:             drawLamp (g, false); break;
                case Id::lampOn:              drawLamp (g, true); break;
                case Id::namePlateSingle:     drawNamePlate (g, true, true); break;
                case Id::namePlateLeft:       drawNamePlate (g, true, false); break;
                case Id::namePlateRight:      drawNamePlate (g, false, true); break;
                case Id::switchUp:            drawFootSwitch (g, false); break;
                case Id::switchPressed:       drawFootSwitch (g, true); break;
                case Id::outputIcon:          drawOutputIcon (g); break;
                case Id::emptySlotBand:       drawEmptySlotBand (g); break;
                case Id::missingEffect:       drawMissingEffect (g); break;
                case Id::warning:             drawWarning (g); break;
                case Id::pressIcon:           drawPressIcon (g); break;
                case Id::switchIcon:          drawSwitchIcon (g); break;
                case Id::noteThirtySecond:    drawNote (g, 4, false); break;
                case Id::noteSixteenth:       drawNote (g, 3, false); break;
                case Id::noteEighth:          drawNote (g, 2, false); break;
                case Id::noteQuarter:         drawNote (g, 1, false); break;
                case Id::noteHalf:            drawNote (g, 0, false); break;
                case Id::noteDottedSixteenth: drawNote (g, 3, true); break;
                case Id::noteDottedEighth:    drawNote (g, 2, true); break;
                case Id::noteDottedQuarter:   drawNote (g, 1, true); break;
                case Id::noteDottedHalf:      drawNote (g, 0, true); break;
                case Id::cursorNormal:
                case Id::cursorInsert:
                case Id::cursorSlotsFull:
                case Id::cursorPick:
                case Id::cursorRange:         drawCursor (g, id); break;
                case Id::inactiveSymbol:      drawInactiveSymbol (g); break;
                case Id::rangeSymbol:         drawRangeSymbol (g); break;
                case Id::insertionMarker:     drawInsertionMarker (g); break;
            }
        }
    }

    juce::Rectangle<int> sizeOf (Id id)
    {
        // Two values make a rectangle at (0, 0) with that width and height, so the result serves
        // as the bounds of the whole image.
        switch (id)
        {
            case Id::lampOff:
            case Id::lampOn:              return { 48, 48 };
            case Id::namePlateSingle:
            case Id::namePlateLeft:
            case Id::namePlateRight:      return { 240, 32 };
            case Id::switchUp:
            case Id::switchPressed:       return { 104, 104 };
            case Id::outputIcon:          return { 23, 30 };
            case Id::emptySlotBand:       return { 406, 48 };
            case Id::missingEffect:       return { 58, 58 };
            case Id::warning:             return { 87, 91 };
            case Id::pressIcon:           return { 28, 48 };
            case Id::switchIcon:          return { 28, 26 };
            case Id::noteThirtySecond:
            case Id::noteSixteenth:
            case Id::noteEighth:
            case Id::noteQuarter:
            case Id::noteHalf:
            case Id::noteDottedSixteenth:
            case Id::noteDottedEighth:
            case Id::noteDottedQuarter:
            case Id::noteDottedHalf:      return { 46, 46 };
            case Id::cursorNormal:
            case Id::cursorInsert:
            case Id::cursorSlotsFull:
            case Id::cursorPick:
            case Id::cursorRange:         return { 64, 64 };
            case Id::inactiveSymbol:      return { 60, 64 };
            case Id::rangeSymbol:         return { 60, 60 };
            case Id::insertionMarker:     return { 26, 114 };
        }
        // Reached only for a value without a case above, which then has an empty size.
        return {};
    }

    juce::Image get (Id id)
    {
        // The low byte of the base is zero, so the Id fills it without touching the rest of the
        // key: lampOn, with value 1, gets a key ending in 01. Keys stay distinct for up to 256
        // Ids.
        return AppImages::cached (cacheKeyBase + static_cast<juce::int64> (id), sizeOf (id),
                                  [id] (juce::Graphics& g) { draw (g, id); });
    }

    void drawHalf (juce::Graphics& g, Id id, float x, float y, float scale)
    {
        const auto image = get (id);
        // With scale 1 the factor is 0.5, so a 48-pixel lamp covers 24 units. Scaling comes before
        // the move, which is why x and y are not scaled themselves.
        const float factor = 0.5f * scale;
        g.drawImageTransformed (image, juce::AffineTransform::scale (factor).translated (x, y));
    }

    juce::MouseCursor cursorFrom (Id id)
    {
        // The scale of 2.0 tells the toolkit that two image pixels make one logical pixel, so the
        // 64-pixel picture shows as a 32-pixel cursor.
        return juce::MouseCursor (juce::ScaledImage (get (id), 2.0), { 0, 0 });
    }
}
