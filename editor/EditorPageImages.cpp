/*
 * Draws the editor page's buttons and header backdrop with JUCE graphics calls and hands them out
 * through AppImages::cached. A request names a button and a state; sizeOf gives the pixel size,
 * keyOf the cache key, and drawButton paints shadow, face, outline and symbol in that order.
 * Buttons, states and the header share one key range, so their keys must stay distinct.
 */
#include "editor/EditorPageImages.h"

#include "editor/EditorPageColours.h"
#include "ui/AppImages.h"

namespace EditorPageImages
{
    namespace
    {
        // Hash codes under which the images live in the toolkit's cache ("TnvPage\0").
        constexpr juce::int64 cacheKeyBase = 0x546e765061676500;

        // The hover, pressed and disabled faces are derived from one palette colour, so changing
        // controlFace changes them together.
        juce::Colour faceOf (State state)
        {
            switch (state)
            {
                case State::over: return Palette::controlFace.brighter (0.25f);
                case State::down: return Palette::controlFace.darker (0.3f);
                case State::disabled: return Palette::controlFace.withAlpha (0.5f);
                case State::normal: break;
            }
            return Palette::controlFace;
        }

        // A rounded key with a symbol drawn above the space its caption takes.
        void drawButton (juce::Graphics& g, Button button, State state, juce::Rectangle<float> area)
        {
            // The 3 pixel inset leaves room for the shadow, shifted down by 2, and for the outer
            // half of the 2 pixel outline; without it they would be cut off at the image edge.
            const auto face = area.reduced (3.0f);
            g.setColour (juce::Colours::black.withAlpha (0.35f));
            g.fillRoundedRectangle (face.translated (0.0f, 2.0f), 10.0f);
            g.setColour (faceOf (state));
            g.fillRoundedRectangle (face, 10.0f);
            const bool unsaved = button == Button::saveUnsaved;
            g.setColour (state == State::down || unsaved ? EditorPageColours::captionDown : EditorPageColours::caption);
            // Comes after the choice above so that disabled wins, even for saveUnsaved. The colour
            // left set here serves both outline and symbol.
            if (state == State::disabled)
                g.setColour (EditorPageColours::captionDisabled);
            g.drawRoundedRectangle (face, 10.0f, 2.0f);

            // The symbol sits in the upper part; the caption is drawn over the lower part by the button.
            const auto symbol = face.withTrimmedBottom (face.getHeight() * 0.45f).reduced (face.getWidth() * 0.28f, 6.0f);
            juce::Path p;
            switch (button)
            {
                case Button::add:
                    p.addRectangle (symbol.withSizeKeepingCentre (symbol.getWidth(), 4.0f));
                    p.addRectangle (symbol.withSizeKeepingCentre (4.0f, symbol.getHeight()));
                    break;
                case Button::remove:
                    p.addRectangle (symbol.withSizeKeepingCentre (symbol.getWidth(), 4.0f));
                    break;
                case Button::clip:
                    p.addEllipse (symbol.getX(), symbol.getBottom() - 8.0f, 8.0f, 8.0f);
                    p.addEllipse (symbol.getRight() - 8.0f, symbol.getBottom() - 8.0f, 8.0f, 8.0f);
                    p.addLineSegment ({ symbol.getX() + 6.0f, symbol.getBottom() - 6.0f, symbol.getRight(), symbol.getY() }, 3.0f);
                    p.addLineSegment ({ symbol.getRight() - 6.0f, symbol.getBottom() - 6.0f, symbol.getX(), symbol.getY() }, 3.0f);
                    break;
                case Button::save:
                case Button::saveUnsaved:
                    p.addRoundedRectangle (symbol, 2.0f);
                    break;
                case Button::tap:
                    // Measured from the whole key, not the symbol box, so the circle is centred on
                    // it: a 68 pixel key gives a diameter of 27.2.
                    p.addEllipse (area.reduced (area.getWidth() * 0.3f));
                    break;
                case Button::tuner:
                    p.addTriangle (symbol.getX(), symbol.getBottom(), symbol.getCentreX(), symbol.getY(), symbol.getRight(), symbol.getBottom());
                    break;
                case Button::fullSize:
                    p.addRectangle (area.reduced (area.getWidth() * 0.3f));
                    break;
            }
            g.fillPath (p);
        }

        // Gives a button four consecutive keys, one per state: clip with down is cacheKeyBase + 16
        // + 2 * 4 + 2, or base + 26. The 16 keeps clear of the header, which uses the base itself.
        // A fifth state would run into the next button's keys unless the factor 4 grows too.
        juce::int64 keyOf (Button button, State state)
        {
            return cacheKeyBase + 16 + static_cast<int> (button) * 4 + static_cast<int> (state);
        }
    }

    juce::Rectangle<int> sizeOf (Button button)
    {
        switch (button)
        {
            case Button::add: return { 82, 68 };
            case Button::fullSize: return { 48, 48 };
            default: break;
        }
        return { 68, 68 };
    }

    juce::Image headerPanel()
    {
        return AppImages::cached (cacheKeyBase, { 1656, 168 }, [] (juce::Graphics& g)
        {
            g.fillAll (EditorPageColours::panel);
            g.setColour (EditorPageColours::panelWindow);
            // Both end pixels are counted, hence the + 1: the window is 972 x 122.
            g.fillRoundedRectangle (457.0f, 23.0f, 1428.0f - 457.0f + 1.0f, 144.0f - 23.0f + 1.0f, 16.0f);
        });
    }

    juce::Image get (Button button, State state)
    {
        const auto size = sizeOf (button);
        return AppImages::cached (keyOf (button, state), size, [button, state, size] (juce::Graphics& g)
        {
            drawButton (g, button, state, size.toFloat());
        });
    }
}
