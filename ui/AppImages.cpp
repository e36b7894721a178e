/*
 * Paints the program's images in code when they are first asked for and keeps them in the
 * toolkit's image cache. get brings together the key, the size and the drawing function of an
 * image, and cached draws only when the key is not found. The drawing functions work in fixed
 * pixel coordinates, so changing a size in sizeOf means changing the matching drawing too. A new
 * Id needs a case both in sizeOf and in get.
 */
#include "ui/AppImages.h"
#include "ui/Palette.h"

namespace AppImages
{
    namespace
    {
        // Hash codes under which the images live in the toolkit's cache.
        constexpr juce::int64 cacheKeyBase = 0x546f6e7661726100; // "Tonvara\0"

        const juce::Colour outline (54, 66, 80);
        const juce::Colour text (212, 236, 243);
        // A separate constant from Palette::accent, which drawStar asks for by its full name.
        const juce::Colour accent (215, 92, 61);
        const juce::Colour metal (143, 159, 167);

        void drawBox (juce::Graphics& g, bool ticked)
        {
            // The box spans 3 to 29 on a 32 pixel canvas. Its 2.5 wide outline reaches 1.25
            // further out, so it is not cut off at the edges.
            const auto box = juce::Rectangle<float> (3.0f, 3.0f, 26.0f, 26.0f);
            g.setColour (Palette::background);
            g.fillRoundedRectangle (box, 4.0f);
            g.setColour (ticked ? accent : metal);
            g.drawRoundedRectangle (box, 4.0f, 2.5f);

            if (ticked)
            {
                juce::Path tick;
                tick.startNewSubPath (9.0f, 16.5f);
                tick.lineTo (14.0f, 21.5f);
                tick.lineTo (23.5f, 10.0f);
                g.setColour (text);
                g.strokePath (tick, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved,
                                                          juce::PathStrokeType::rounded));
            }
        }

        void drawStar (juce::Graphics& g)
        {
            juce::Path star;
            // Five points with inner radius 6 and outer radius 14, the first pointing up to y =
            // 16.5 - 14 = 2.5. The lower points reach less far from the centre, so the centre sits
            // half a pixel below the middle.
            star.addStar ({ 16.0f, 16.5f }, 5, 6.0f, 14.0f, 0.0f);
            g.setColour (Palette::accent);
            g.fillPath (star);
            g.setColour (Palette::accent.darker (0.4f));
            g.strokePath (star, juce::PathStrokeType (1.0f));
        }

        // The canvas is 198 x 198 with the body centred on it: (198 - 130) / 2 = 34 at the sides
        // and (198 - 178) / 2 = 10 above and below. Later parts are painted over earlier ones, so
        // the order of the steps matters.
        void drawDevice (juce::Graphics& g)
        {
            // A pedal seen from above: body, display, two knobs and a foot switch.
            const auto body = juce::Rectangle<float> (34.0f, 10.0f, 130.0f, 178.0f);
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (96, 106, 118), body.getY(),
                                                               juce::Colour (60, 68, 78), body.getBottom()));
            g.fillRoundedRectangle (body, 14.0f);
            g.setColour (Palette::stateNotice);
            // Pulling the outline in by half its width of 3 keeps its outer edge on the edge of
            // the body.
            g.drawRoundedRectangle (body.reduced (1.5f), 13.0f, 3.0f);

            g.setColour (Palette::background);
            g.fillRoundedRectangle ({ 52.0f, 28.0f, 94.0f, 34.0f }, 4.0f);
            g.setColour (juce::Colour (120, 200, 230));
            g.fillRect (60.0f, 40.0f, 46.0f, 4.0f);
            g.fillRect (60.0f, 48.0f, 30.0f, 4.0f);

            // The knob centres lie 25 to either side of the body's middle at x = 99, which is also
            // the centre of the foot switch.
            for (const auto cx : { 74.0f, 124.0f })
            {
                g.setColour (Palette::background);
                g.fillEllipse (cx - 15.0f, 78.0f, 30.0f, 30.0f);
                g.setColour (Palette::stateNotice);
                g.drawLine (cx, 93.0f, cx, 81.0f, 3.0f);
            }

            g.setColour (juce::Colour (190, 196, 204));
            g.fillEllipse (79.0f, 132.0f, 40.0f, 40.0f);
            g.setColour (juce::Colour (60, 68, 78));
            g.drawEllipse (85.0f, 138.0f, 28.0f, 28.0f, 3.0f);
        }

        void drawKnob (juce::Graphics& g, bool bipolar)
        {
            const auto face = juce::Rectangle<float> (6.0f, 6.0f, 96.0f, 96.0f);
            g.setColour (juce::Colours::black.withAlpha (0.35f));
            // The shadow goes down first, 3 pixels lower, so only its lower rim shows below the
            // face. It ends at 105, inside the 108 pixel canvas.
            g.fillEllipse (face.translated (0.0f, 3.0f));
            // The final true makes the gradient radial, with the light spot at the upper left.
            g.setGradientFill (juce::ColourGradient (juce::Colour (84, 94, 106), 30.0f, 20.0f,
                                                     juce::Colour (34, 39, 46), 80.0f, 100.0f, true));
            g.fillEllipse (face);
            g.setColour (outline.brighter (0.3f));
            g.drawEllipse (face.reduced (1.5f), 3.0f);

            if (bipolar)
            {
                g.setColour (accent);
                // The dot marks the top centre: it spans x 50 to 58 around 54, half of 108, and
                // overlaps the top of the face by 2.
                g.fillEllipse (50.0f, 0.0f, 8.0f, 8.0f);
            }
        }
    }

    juce::Rectangle<int> sizeOf (Id id)
    {
        switch (id)
        {
            case Id::tickOn:
            case Id::tickOff:
            case Id::star:        return { 32, 32 };
            case Id::device:      return { 198, 198 };
            case Id::knob:
            case Id::knobBipolar: return { 108, 108 };
        }
        return {};
    }

    // The key alone identifies an image, so asking for another size under the same key returns the
    // image already stored. The cache may drop images that nobody else holds, so draw can run
    // again later and should give the same picture each time.
    juce::Image cached (juce::int64 key, juce::Rectangle<int> size, const std::function<void (juce::Graphics&)>& draw)
    {
        if (auto image = juce::ImageCache::getFromHashCode (key); image.isValid())
            return image;

        juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
        {
            // The inner scope ends the Graphics object, and with it any drawing still pending,
            // before the image is stored and handed out.
            juce::Graphics g (image);
            draw (g);
        }
        // Copies of a juce::Image share their pixels, so drawing into a returned image would
        // change the cached one too.
        juce::ImageCache::addImageToCache (image, key);
        return image;
    }

    juce::Path polygon (std::initializer_list<juce::Point<float>> corners)
    {
        juce::Path shape;
        // An empty list has no first corner to read, so it yields an empty path.
        if (corners.size() == 0)
            return shape;
        shape.startNewSubPath (*corners.begin());
        for (auto corner = corners.begin() + 1; corner != corners.end(); ++corner)
            shape.lineTo (*corner);
        // Closing adds the last side: three corners make two lines here and the third by closing.
        shape.closeSubPath();
        return shape;
    }

    juce::Image get (Id id)
    {
        // The low byte of the base is zero, so ids up to 255 fit into it without changing the rest
        // of the key.
        return cached (cacheKeyBase + static_cast<juce::int64> (id), sizeOf (id), [id] (juce::Graphics& g)
        {
            switch (id)
            {
                case Id::tickOn:      drawBox (g, true); break;
                case Id::tickOff:     drawBox (g, false); break;
                case Id::star:        drawStar (g); break;
                case Id::device:      drawDevice (g); break;
                case Id::knob:        drawKnob (g, false); break;
                case Id::knobBipolar: drawKnob (g, true); break;
            }
        });
    }
}
