/*
 * Draws the navigation bar's pictures in code, at twice their display size, instead of loading
 * them from files. Each public function gives AppImages::cached a key, a pixel size and a drawing
 * function. The key must cover everything the drawing depends on, such as kind, state and caption,
 * or one picture could be returned for another. The button pictures take their main colour from
 * inkOf, so a state looks alike on all of them.
 */
#include "app/NavBarImages.h"
#include "app/NavBarColours.h"

#include "ui/AppFonts.h"
#include "ui/AppImages.h"
#include "ui/Palette.h"

namespace NavBarImages
{
    namespace
    {
        constexpr juce::int64 keyBase = 0x546f6e4e61760000; // "TonNav\0\0"

        using NavBarColours::accent, NavBarColours::metal, NavBarColours::tileLight;

        // The low 8 bits above the base hold the variant, the next bits the kind and the bits from
        // 20 up the caption's hash. The online server icon, kind 5 and variant 1, adds 5 * 256 + 1
        // = 1281. A variant of 256 would run into the next kind. The hash is widened before the
        // shift because 32 bits would lose its upper part.
        juce::int64 keyOf (int kind, int variant, const juce::String& text = {})
        {
            return keyBase + (static_cast<juce::int64> (kind) << 8) + variant
                 + (text.isEmpty() ? 0 : (static_cast<juce::int64> (text.hashCode()) << 20));
        }

        // Normal leaves the switch and takes the final return, which also covers a value outside
        // the enumeration.
        juce::Colour inkOf (State state)
        {
            switch (state)
            {
                case State::over:     return Palette::text.brighter (0.2f);
                case State::down:     return accent;
                case State::disabled: return metal.withAlpha (0.35f);
                case State::normal:   break;
            }
            return metal;
        }

        // Icons stay between 20 and 96 vertically, which leaves the space from 104 down for the
        // caption in tabFace.
        juce::Path tabIcon (Tab tab)
        {
            juce::Path p;
            switch (tab)
            {
                case Tab::effect: // a stomp box
                    p.addRoundedRectangle (42.0f, 20.0f, 60.0f, 76.0f, 8.0f);
                    p.addEllipse (58.0f, 30.0f, 28.0f, 28.0f);
                    p.addEllipse (64.0f, 70.0f, 16.0f, 16.0f);
                    // Even-odd filling turns the two circles inside the box into holes; with the
                    // default rule they would vanish into the solid shape.
                    p.setUsingNonZeroWinding (false);
                    break;
                case Tab::patch: // stacked patch cards
                    for (int i = 0; i < 3; ++i)
                        p.addRoundedRectangle (30.0f + 6.0f * static_cast<float> (i), 20.0f + 22.0f * static_cast<float> (i),
                                               72.0f, 16.0f, 4.0f);
                    break;
                case Tab::editor: // three sliders
                    for (int i = 0; i < 3; ++i)
                    {
                        // Tracks start at 42, 68 and 94, and each knob reaches 8 beyond both sides
                        // of its track. The default winding rule stays on here, since even-odd
                        // would cut a hole where knob and track overlap.
                        const auto x = 42.0f + 26.0f * static_cast<float> (i);
                        p.addRectangle (x, 20.0f, 6.0f, 76.0f);
                        p.addRoundedRectangle (x - 8.0f, 30.0f + 18.0f * static_cast<float> (i), 22.0f, 12.0f, 3.0f);
                    }
                    break;
                case Tab::news: // a page of text
                    p.addRoundedRectangle (38.0f, 20.0f, 68.0f, 76.0f, 6.0f);
                    // The text lines start at 32, 46, 60 and 74, all inside the page, so even-odd
                    // filling cuts them out.
                    for (int i = 0; i < 4; ++i)
                        p.addRectangle (48.0f, 32.0f + 14.0f * static_cast<float> (i), 48.0f, 6.0f);
                    p.setUsingNonZeroWinding (false);
                    break;
            }
            return p;
        }

        // Draws in the colour already set on the context. A long translation is squeezed to as
        // little as 60 percent of its width on one line before it is shortened.
        void drawCaption (juce::Graphics& g, const juce::String& caption, juce::Rectangle<int> area, float height)
        {
            g.setFont (getAppFont (juce::Font::bold, height));
            g.drawFittedText (caption, area, juce::Justification::centred, 1, 0.6f);
        }
    }

    juce::Image tabFace (Tab tab, const juce::String& caption, State state)
    {
        // Four variants are reserved for each tab: tab value 2 with state value 3 gives 11, and
        // tab value 3 starts at 12. The caption is part of the key, so another language gets its
        // own picture. The drawing function captures by reference and so must run before this call
        // returns.
        return AppImages::cached (keyOf (1, static_cast<int> (tab) * 4 + static_cast<int> (state), caption), { 144, 144 },
                                  [&] (juce::Graphics& g)
                                  {
                                      if (state == State::down)
                                      {
                                          g.setColour (Palette::panelHeading);
                                          g.fillRoundedRectangle (4.0f, 4.0f, 136.0f, 136.0f, 14.0f);
                                      }
                                      g.setColour (inkOf (state));
                                      g.fillPath (tabIcon (tab));
                                      drawCaption (g, caption, { 4, 104, 136, 32 }, 26.0f);
                                  });
    }

    juce::Image ejectButton (State state)
    {
        return AppImages::cached (keyOf (2, static_cast<int> (state)), { 28, 28 }, [&] (juce::Graphics& g)
                                  {
                                      juce::Path p;
                                      // The triangle and the bar below it both run from 3 to 25,
                                      // so their edges line up.
                                      p.addTriangle (14.0f, 4.0f, 25.0f, 16.0f, 3.0f, 16.0f);
                                      p.addRectangle (3.0f, 20.0f, 22.0f, 4.0f);
                                      g.setColour (inkOf (state));
                                      g.fillPath (p);
                                  });
    }

    juce::Image reloadButton (State state)
    {
        return AppImages::cached (keyOf (3, static_cast<int> (state)), { 28, 28 }, [&] (juce::Graphics& g)
                                  {
                                      juce::Path arc;
                                      // Angles are in radians, clockwise from the top. The arc
                                      // covers 5.0 of about 6.28, leaving a gap around the top for
                                      // the arrowhead.
                                      arc.addCentredArc (14.0f, 14.0f, 9.0f, 9.0f, 0.0f, 0.6f, 5.6f, true);
                                      g.setColour (inkOf (state));
                                      g.strokePath (arc, juce::PathStrokeType (3.5f));
                                      juce::Path head;
                                      // The head sits in that gap and points right, the clockwise
                                      // direction; its middle at 5.5 is close to the arc's top at
                                      // 14 - 9 = 5.
                                      head.addTriangle (14.0f, 0.5f, 22.0f, 5.5f, 14.0f, 10.5f);
                                      g.fillPath (head);
                                  });
    }

    juce::Image emulationButton (const juce::String& caption, State state)
    {
        return AppImages::cached (keyOf (4, static_cast<int> (state), caption), { 160, 38 }, [&] (juce::Graphics& g)
                                  {
                                      // The inset of 2 keeps the outline inside the picture, as a
                                      // 2.5 stroke reaches 1.25 beyond the box.
                                      const auto box = juce::Rectangle<float> (2.0f, 2.0f, 156.0f, 34.0f);
                                      g.setColour (state == State::down ? Palette::panelHeading : Palette::background);
                                      g.fillRoundedRectangle (box, 8.0f);
                                      g.setColour (inkOf (state));
                                      g.drawRoundedRectangle (box, 8.0f, 2.5f);
                                      // The caption ends at 132 so that it cannot run into the
                                      // arrow starting at 136. The arrow reuses the ink colour set
                                      // for the outline.
                                      drawCaption (g, caption, { 8, 4, 124, 30 }, 22.0f);
                                      juce::Path arrow;
                                      arrow.addTriangle (136.0f, 15.0f, 150.0f, 15.0f, 143.0f, 24.0f);
                                      g.fillPath (arrow);
                                  });
    }

    juce::Image serverIcon (bool isOnline)
    {
        return AppImages::cached (keyOf (5, isOnline ? 1 : 0), { 60, 40 }, [&] (juce::Graphics& g)
                                  {
                                      // a cloud, green when reachable, struck through when not
                                      juce::Path cloud;
                                      // The parts form one path and are filled once; filling them
                                      // separately would show darker overlaps in the translucent
                                      // offline colour.
                                      cloud.addEllipse (8.0f, 14.0f, 20.0f, 20.0f);
                                      cloud.addEllipse (18.0f, 4.0f, 26.0f, 26.0f);
                                      cloud.addEllipse (34.0f, 12.0f, 20.0f, 20.0f);
                                      cloud.addRectangle (18.0f, 20.0f, 26.0f, 14.0f);
                                      g.setColour (isOnline ? NavBarColours::online : metal.withAlpha (0.6f));
                                      g.fillPath (cloud);
                                      if (! isOnline)
                                      {
                                          g.setColour (accent);
                                          g.drawLine (10.0f, 36.0f, 52.0f, 4.0f, 4.0f);
                                      }
                                  });
    }

    juce::Image backgroundTile()
    {
        return AppImages::cached (keyOf (6, 0), { 196, 196 }, [] (juce::Graphics& g)
                                  {
                                      g.fillAll (Palette::panelBody);
                                      g.setColour (tileLight);
                                      // 196 is 14 times 14, so the spacing carries on across the
                                      // tile's edge and no seam shows. At half scale the stripes
                                      // are 1 pixel high and 7 apart.
                                      for (int i = 0; i < 196; i += 14)
                                          g.fillRect (0, i, 196, 2);
                                  });
    }

    juce::Image logo()
    {
        // The width of 234 is repeated in NavBarComponent::paint, which uses it to place the logo
        // from the right; change both together.
        return AppImages::cached (keyOf (7, 0), { 234, 34 }, [] (juce::Graphics& g)
                                  {
                                      g.setColour (accent);
                                      g.fillRoundedRectangle (0.0f, 3.0f, 28.0f, 28.0f, 6.0f);
                                      g.setColour (Palette::text);
                                      g.setFont (getAppFont (juce::Font::bold, 30.0f));
                                      g.drawText ("VORN", 4, 0, 24, 34, juce::Justification::centred, false);
                                      g.drawText ("VORN Tonvara", 36, 0, 198, 34, juce::Justification::centredLeft, true);
                                  });
    }

    juce::Image aboutPicture()
    {
        return AppImages::cached (keyOf (8, 0), { 1400, 800 }, [] (juce::Graphics& g)
                                  {
                                      // The gradient runs straight down over the full height of
                                      // 800, so a change of the picture's height has to change its
                                      // end point too.
                                      g.setGradientFill (juce::ColourGradient (Palette::panelHeading, 0.0f, 0.0f,
                                                                               Palette::pageBackground, 0.0f, 800.0f, false));
                                      g.fillAll();
                                      g.setColour (accent);
                                      // The rule is centred, with 300 left free on both sides of
                                      // its 800, and lies just below the title area, which ends at
                                      // 290.
                                      g.fillRect (300, 300, 800, 6);
                                      g.setColour (Palette::text);
                                      g.setFont (getAppFont (juce::Font::bold, 96.0f));
                                      g.drawText ("VORN Tonvara", 0, 160, 1400, 130, juce::Justification::centred, false);
                                  });
    }
}
