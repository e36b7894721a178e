/*
 * Paints a pedal view in layers from a State and a set of Fonts, keeping nothing between calls.
 * paint draws the frame and lamp first, then stops early for an unavailable unit or an output
 * effect; otherwise it adds the name plate and one of three window contents chosen by
 * windowViewOf. Helpers take face units and convert them through Units, so the whole face follows
 * one scale. The current colour of the Graphics passes from helper to helper, so the order in
 * which colours are set matters.
 */
#include "editor/PedalFace.h"

#include "editor/EditorColours.h"
#include "editor/EditorImages.h"
#include "editor/EffectPedalComponent.h"
#include "ui/AppFonts.h"

#include <cmath>
#include <cstdio>

namespace PedalFace
{
    namespace
    {
        using Img = EditorImages::Id;

        // One of these bits is enough for paint to replace the name plate and the window content
        // with the drawUnavailable notice.
        constexpr uint32_t unavailableMask = EffectPedalComponent::PedalEmpty | EffectPedalComponent::PedalOverflowA
                                           | EffectPedalComponent::PedalOverflowB | EffectPedalComponent::PedalMissing
                                           | EffectPedalComponent::PedalRestricted;
        // In real pixels, so corners keep their radius at every scale.
        constexpr float cornerPixels = 4.0f;

        bool has (const State& state, uint32_t flag) { return (state.flags & flag) != 0; }

        // Face units to pixels, truncated toward zero as the integer boxes are.
        struct Units
        {
            double s;
            // At scale 0.5, 25 units become 12 pixels, not 13. A small length can become 0, which
            // is why border widths are raised to at least 1 where they are used.
            int px (double v) const { return int (v * s); }
            float f (double v) const { return float (v * s); }
            juce::Rectangle<int> box (double x, double y, double w, double h) const
            {
                // Position and size are truncated separately, so a right or bottom edge may fall a
                // pixel short of the truncated sum. Negative sizes become empty boxes.
                return { px (x), px (y), juce::jmax (0, px (w)), juce::jmax (0, px (h)) };
            }
        };

        void drawHalf (juce::Graphics& g, const Units& u, Img id, double x, double y)
        {
            EditorImages::drawHalf (g, id, u.f (x), u.f (y), float (u.s));
        }

        // The body is filled first because everything else lies on it. A right half ends after the
        // unit number and gets no TYPE header.
        void drawFrame (juce::Graphics& g, const State& state, const Units& u, int width, const Fonts& fonts)
        {
            g.setColour (EditorColours::pedalBody);
            g.fillRoundedRectangle (0.0f, 0.0f, float (width), u.f (168), cornerPixels);
            g.fillRoundedRectangle (u.box (25, 204, 190, 48).toFloat(), cornerPixels);

            g.setColour (EditorColours::lightInk);
            g.fillRoundedRectangle (u.box (10, 36, 220, 66).toFloat(), cornerPixels);

            g.setColour (EditorColours::separator);
            g.drawLine (0.0f, u.f (22), float (width), u.f (22), u.f (3));

            g.setFont (fonts.bold15);
            // This colour also serves the TYPE word and the header lines below, so the whole
            // header changes with the selection.
            g.setColour (state.selected ? EditorColours::unitNumberSelected : EditorColours::unitNumber);
            g.drawText (juce::String (state.unitIndex + 1), u.box (8, 3, 16, 16), juce::Justification::centred, false);

            if (state.part == KnobRules::rightHalf)
                return;
            g.drawLine (u.f (32), u.f (10), u.f (92), u.f (10), 1.0f);
            g.drawText ("TYPE", u.box (100, 3, 40, 16), juce::Justification::centred, false);
            g.drawLine (u.f (164), u.f (10), u.f (220), u.f (10), 1.0f);
            for (const int y : { 8, 10, 12, 14 })
                g.drawLine (u.f (144), u.f (y), u.f (156), u.f (y), 1.0f);
        }

        // The flags are tested in order of precedence: an empty slot shows just its band even if
        // other bits are set, and a missing effect hides an overflow. The remaining unavailable
        // flags share the last message, which names the effect.
        void drawUnavailable (juce::Graphics& g, const State& state, const Units& u, const Fonts& fonts)
        {
            if (has (state, EffectPedalComponent::PedalEmpty))
            {
                drawHalf (g, u, Img::emptySlotBand, 18, 56);
                return;
            }

            g.setColour (EditorColours::darkInk);
            // The border is 4 units thick but at least one pixel: at scale 0.2, 0.8 truncates to 0
            // and the frame would vanish.
            g.drawRect (u.box (14, 40, 212, 58), juce::jmax (1, u.px (4)));
            g.setFont (fonts.bold15);
            if (has (state, EffectPedalComponent::PedalMissing))
            {
                drawHalf (g, u, Img::missingEffect, 26, 54);
                g.drawFittedText (juce::translate ("MISSING EFFECT\nNOT FOUND"), u.box (52, 54, 160, 30),
                                  juce::Justification::centred, 2, 0.0f);
                return;
            }
            drawHalf (g, u, Img::warning, 20, 48);
            g.drawText (juce::String::fromUTF8 (state.effectName.c_str()), u.box (52, 48, 160, 16),
                        juce::Justification::centred, false);
            g.drawFittedText (juce::translate ("PROCESS OVERFLOW CHANGE EFFECT"), u.box (52, 64, 160, 30),
                              juce::Justification::centred, 2, 0.0f);
        }

        // The two halves of a split effect carry the plate and name on opposite inner sides, so
        // that the parts from nameForPart read on from left to right. The category appears on a
        // left half or whole effect, the page letter on a paged right half.
        void drawNamePlate (juce::Graphics& g, const State& state, const Units& u, const Fonts& fonts)
        {
            if (state.part == KnobRules::rightHalf)
            {
                drawHalf (g, u, Img::namePlateRight, 16, 42);
                if (has (state, EffectPedalComponent::PedalPaged))
                {
                    g.setFont (fonts.bold15);
                    g.setColour (EditorColours::darkInk);
                    g.drawText (state.pageA != 0 ? "A" : "B", u.box (190, 42, 20, 16), juce::Justification::centred, false);
                }
            }
            else
            {
                drawHalf (g, u, state.part == KnobRules::leftHalf ? Img::namePlateLeft : Img::namePlateSingle, 104, 42);
            }

            g.setFont (fonts.bold15);
            g.setColour (EditorColours::lightInk);
            // The name must sit inside the plate drawn above, which starts at 16 on a right half
            // and at 104 elsewhere.
            const auto nameBox = state.part == KnobRules::rightHalf ? u.box (32, 42, 96, 16) : u.box (110, 42, 96, 16);
            g.drawText (nameForPart (state.effectName, state.part), nameBox, juce::Justification::centred, false);

            if (state.part == KnobRules::rightHalf)
                return;
            g.setFont (fonts.bold14);
            g.setColour (EditorColours::darkInk);
            g.drawText ("[" + juce::String::fromUTF8 (state.categoryName.c_str()) + "]", u.box (10, 42, 96, 15),
                        juce::Justification::centred, false);
        }

        // Draws the symbol in the place of the value bar. An unknown code is reported on the
        // console and leaves that place blank, while drawColumn still draws the knob's name.
        void drawNote (juce::Graphics& g, const KnobRecord& record, const Units& u, const Fonts& fonts)
        {
            const auto symbol = noteSymbolOf (record.noteCode, record.noteCount);
            if (! symbol.has_value())
            {
                std::printf ("Warning: Unknown note value (0x%X)!\n", unsigned (record.noteCode));
                std::fflush (stdout);
                return;
            }
            // NoteSymbol holds the image as a plain int, which keeps the image header out of the
            // public interface, so it is cast back here.
            drawHalf (g, u, Img (symbol->image), 12, 74);
            if (symbol->digits.isEmpty())
                return;
            g.setFont (fonts.plain16);
            g.setColour (EditorColours::darkInk);
            if (symbol->countBox)
                g.drawText (symbol->digits, u.box (28, 78, 30, 16), juce::Justification::centredLeft, false);
            else
                g.drawText (symbol->digits, u.box (28, 78, 16, 16), juce::Justification::centred, false);
        }

        void drawFader (juce::Graphics& g, const KnobRecord& record, double p, const Units& u)
        {
            g.setColour (EditorColours::darkInk);
            g.fillRect (u.box (32, 62, 6, 35));
            for (int k = 0; k <= 4; ++k)
            {
                const double y = 62 + k * 35.0 / 4.0;
                g.drawLine (u.f (31), u.f (y), u.f (39), u.f (y), u.f (2));
            }
            // The cap is 6 units high on a track of 35, leaving 29 of travel: p = 1 puts its top
            // at 62, p = 0 at 91, so that its bottom edge meets the track's end at 97. A p outside
            // 0 to 1 would push it off the track.
            const double capY = 62 + 29 * (1 - p);
            // Scaled as floating point rather than through box, so the cap moves smoothly instead
            // of in whole pixels.
            g.drawRect (juce::Rectangle<double> (30, capY, 10, 6).toFloat() * float (u.s), u.f (1));
            g.setColour (EditorColours::lightInk);
            g.drawRect (juce::Rectangle<double> (31, capY + 1, 8, 4).toFloat() * float (u.s), u.f (1));
            // Back to dark ink, since the cap's inner outline left the light colour that would be
            // lost against the window.
            g.setColour (EditorColours::darkInk);
            const auto text = [] (const std::string& t) { return juce::String::fromUTF8 (t.c_str()); };
            g.drawFittedText (text (record.name), u.box (0, 61, 29.4, 11), juce::Justification::centredRight, 1, 0.0f);
            g.drawFittedText (text (record.valueText), u.box (0, 88, 29.4, 11), juce::Justification::centredRight, 1, 0.0f);
        }

        // Expects the origin at the column's left edge and dark ink as the current colour, both
        // set by drawParameters. Column x coordinates therefore start at 0.
        void drawColumn (juce::Graphics& g, const State& state, const KnobRecord& record, const Units& u, const Fonts& fonts)
        {
            const auto text = [] (const std::string& t) { return juce::String::fromUTF8 (t.c_str()); };
            // The clamp is needed because a tempo below 40 gives a negative proportion. Passing
            // true lets a range flagged for it be measured over value3.
            const double p = juce::jlimit (0.0, 1.0, KnobRules::proportion (record, state.tempo, true));

            // A fader draws its own name and value, so it returns before the pedal mark and
            // inverse name, which it does not show. A parameter with a notFaderMask bit still gets
            // the ordinary column on a fader-style effect.
            if (has (state, EffectPedalComponent::PedalFaderStyle) && KnobRules::isFaderParameter (record.range))
            {
                drawFader (g, record, p, u);
                return;
            }

            // A note symbol wins over bold text, and bold text over the bar; a record with a note
            // code shows no value text.
            if (record.noteCode != 0)
            {
                drawNote (g, record, u, fonts);
            }
            else if (record.boldValue)
            {
                g.setFont (fonts.bold14);
                g.drawFittedText (text (record.valueText), u.box (0, 88, 42, 11), juce::Justification::centred, 1, 0.6f);
            }
            else
            {
                g.drawRect (u.box (0, 74, 42, 10), 1);
                // The filled part grows with the value: p = 0.5 fills 21 of the 42 units. It is
                // not truncated to whole pixels, unlike the outline.
                g.fillRect (juce::Rectangle<double> (0, 74, p * 42, 10).toFloat() * float (u.s));
                g.setFont (fonts.plain13);
                g.drawFittedText (text (record.valueText), u.box (0, 88, 42, 11), juce::Justification::centred, 1, 0.6f);
            }

            if (record.pedalMark)
            {
                g.setColour (EditorColours::darkInk);
                g.fillRect (u.box (0, 60, 10, 11));
                g.setColour (EditorColours::lightInk);
                g.setFont (fonts.plain13);
                g.drawText ("P", u.box (0, 61, 10, 11), juce::Justification::centred, false);
            }
            if (record.inverseName)
            {
                g.setColour (EditorColours::darkInk);
                g.fillRect (u.box (0, 60, 42, 11));
            }

            g.setFont (fonts.plain13);
            // Set again because the blocks above may have left either ink current. The name must
            // contrast with the inverse box, so it turns light on it.
            g.setColour (record.inverseName ? EditorColours::lightInk : EditorColours::darkInk);
            g.drawFittedText (text (record.name), record.pedalMark ? u.box (10, 61, 32, 11) : u.box (0, 61, 42, 11),
                              juce::Justification::centred, 1, 0.6f);
        }

        // Splits the width right of a 16-unit margin into four equal columns. At width 240 and
        // scale 1 they start at 16, 72, 128 and 184, leaving 14 units between columns that are 42
        // wide.
        void drawParameters (juce::Graphics& g, const State& state, const Units& u, int width, const Fonts& fonts)
        {
            const float left = float (16.0 * u.s);
            for (size_t i = 0; i < state.knobRecords.size(); ++i)
            {
                const auto& record = state.knobRecords[i];
                // Skipped without closing the gap, as the index still counts: later knobs keep
                // their places.
                if (record.isDummy())
                    continue;
                // setOrigin adds to the current origin, so without restoring it after each knob
                // the offsets would pile up. It also undoes the colour and font changes made by
                // the column.
                const juce::Graphics::ScopedSaveState saved (g);
                g.setOrigin (int (left + float (i) * (float (width) - left) / 4.0f), 0);
                g.setFont (fonts.plain13);
                g.setColour (EditorColours::darkInk);
                drawColumn (g, state, record, u, fonts);
            }
        }

        // Uses the colour that paint set just before the switch.
        void drawPlay (juce::Graphics& g, const Units& u, const Fonts& fonts)
        {
            g.setFont (fonts.bold30);
            const auto box = u.box (40, 62, 164, 37);
            g.drawText ("PLAY", box, juce::Justification::centred, false);
            g.drawRect (box, juce::jmax (1, u.px (4)));
        }

        void drawHold (juce::Graphics& g, const Fonts& fonts, juce::Rectangle<int> box)
        {
            g.setColour (EditorColours::darkInk);
            g.fillRect (box);
            g.setFont (fonts.plain10);
            g.setColour (EditorColours::lightInk);
            g.drawFittedText ("HOLD", box, juce::Justification::centred, 1, 0.0f);
            // Leaves dark ink behind, which the drawing that follows in drawLooper relies on.
            g.setColour (EditorColours::darkInk);
        }

        // A right half shows fixed STOP and CLEAR labels whatever the state. The other parts show
        // the state word, and a whole effect adds a narrow second control at the right, because it
        // has no right half to carry it.
        void drawLooper (juce::Graphics& g, const State& state, const Units& u, const Fonts& fonts)
        {
            g.setColour (EditorColours::darkInk);
            if (state.part == KnobRules::rightHalf)
            {
                g.setFont (fonts.bold24);
                g.drawText ("STOP", u.box (42, 72, 80, 20), juce::Justification::centredLeft, false);
                g.drawText ("CLEAR", u.box (146, 72, 80, 20), juce::Justification::centredLeft, false);
                drawHalf (g, u, Img::pressIcon, 16, 74);
                drawHalf (g, u, Img::switchIcon, 120, 85);
                drawHold (g, fonts, u.box (114, 68, 26, 12));
                return;
            }

            g.setFont (fonts.bold30);
            // A whole effect moves the word 24 units left, ending at 180, to make room for the
            // control that starts at 188.
            const auto wordBox = state.part == KnobRules::wholeEffect ? u.box (16, 62, 164, 37) : u.box (40, 62, 164, 37);
            g.drawText (looperWord (state.looperState, state.part), wordBox, juce::Justification::centred, false);
            const bool stopped = state.looperState == LooperState::stop;
            // The comparison relies on the numeric order of the looper states: those before rec
            // get a press icon instead of a frame around the word. A stopped left half gets the
            // icon too, matching the PLAY that looperWord returns for it.
            if (state.looperState < LooperState::rec || (stopped && state.part == KnobRules::leftHalf))
                drawHalf (g, u, Img::pressIcon, 70, 68);
            else
                g.drawRect (wordBox, juce::jmax (1, u.px (4)));

            if (state.part != KnobRules::wholeEffect)
                return;
            drawHalf (g, u, Img::pressIcon, 192, 74);
            g.setFont (fonts.plain13);
            // When stopped, the second control is CLEAR with a HOLD tag; in other states it is
            // STOP with a second press icon beside the first.
            if (stopped)
            {
                g.drawText ("CLEAR", u.box (188, 62, 40, 12), juce::Justification::centred, false);
                drawHold (g, fonts, u.box (208, 80, 20, 12));
            }
            else
            {
                g.drawText ("STOP", u.box (188, 62, 40, 12), juce::Justification::centred, false);
                drawHalf (g, u, Img::pressIcon, 212, 74);
            }
        }
    }

    // The font heights are in face units times the scale. paint takes its boxes from State::scale
    // but its text from here, so both must be given the same scale or the text will not match its
    // boxes.
    Fonts::Fonts (double s)
        : scale (s),
          bold9 (getAppFont (juce::Font::bold, float (9 * s))),
          bold14 (getAppFont (juce::Font::bold, float (14 * s))),
          bold15 (getAppFont (juce::Font::bold, float (15 * s))),
          bold24 (getAppFont (juce::Font::bold, float (24 * s))),
          bold30 (getAppFont (juce::Font::bold, float (30 * s))),
          plain10 (getAppFont (juce::Font::plain, float (10 * s))),
          plain13 (getAppFont (juce::Font::plain, float (13 * s))),
          plain16 (getAppFont (juce::Font::plain, float (16 * s)))
    {
    }

    // The looper is tested before the tempo unit, so it wins when both flags are set. Its left
    // half has the looper view in every state, the other parts only once the state is past
    // precount. showKnobs overrides both and brings back the parameters.
    WindowView windowViewOf (const State& state)
    {
        if (has (state, EffectPedalComponent::PedalLooper) && ! state.showKnobs
            && (state.looperState > LooperState::precount || state.part == KnobRules::leftHalf))
            return WindowView::looper;
        if (has (state, EffectPedalComponent::PedalTempoUnit) && state.on != 0 && ! state.showKnobs)
            return WindowView::play;
        return WindowView::parameters;
    }

    juce::String nameForPart (const std::string& effectName, int part)
    {
        const auto name = juce::String::fromUTF8 (effectName.c_str(), int (effectName.size()));
        const int length = name.length();
        // Both halves are cut at this one index, so no character is lost or doubled: for 5
        // characters, DELAY gives DEL and AY.
        const int firstHalf = (length + 1) / 2;
        if (part == KnobRules::leftHalf)
            return name.substring (0, firstHalf);
        if (part == KnobRules::rightHalf)
            return name.substring (firstHalf);
        return name;
    }

    // States without a case of their own read REC, including those before recording starts. Only
    // stop depends on the part.
    juce::String looperWord (uint32_t looperState, int part)
    {
        switch (looperState)
        {
            case LooperState::play:    return "PLAY";
            case LooperState::overdub: return "OVERDUB";
            case LooperState::finish:  return "FINISH";
            case LooperState::fadeOut: return "FADE OUT";
            case LooperState::stop:    return part == KnobRules::leftHalf ? "PLAY" : "STOPPED";
            default:                   return "REC";
        }
    }

    // In the two-byte codes the high byte is the plain note's code and the low byte its variant:
    // 0x182E is 0x18 with 0x2E, a dotted eighth, while 0x33 adds the digit 3.
    std::optional<NoteSymbol> noteSymbolOf (uint32_t noteCode, uint8_t noteCount)
    {
        const auto plain = [] (Img id) { return NoteSymbol { int (id), {}, false }; };
        switch (noteCode)
        {
            case 0x16:   return plain (Img::noteThirtySecond);
            case 0x17:   return plain (Img::noteSixteenth);
            case 0x18:   return plain (Img::noteEighth);
            case 0x19:
                // Only this code uses the count: 4 gives a quarter note with x4, and 0 the plain
                // symbol. For the other codes the count is ignored.
                if (noteCount != 0)
                    return NoteSymbol { int (Img::noteQuarter), "x" + juce::String (int (noteCount)), true };
                return plain (Img::noteQuarter);
            case 0x1A:   return plain (Img::noteHalf);
            case 0x172E: return plain (Img::noteDottedSixteenth);
            case 0x182E: return plain (Img::noteDottedEighth);
            case 0x192E: return plain (Img::noteDottedQuarter);
            case 0x1A2E: return plain (Img::noteDottedHalf);
            case 0x1933: return NoteSymbol { int (Img::noteQuarter), "3", false };
            case 0x1A33: return NoteSymbol { int (Img::noteHalf), "3", false };
            default:     return std::nullopt;
        }
    }

    void paint (juce::Graphics& g, const State& state, int width, const Fonts& fonts)
    {
        // A view not yet laid out has no width, and a scale of 0 or less would collapse every box.
        if (width <= 0 || state.scale <= 0.0)
            return;
        const Units u { state.scale };

        drawFrame (g, state, u, width, fonts);

        // Each half has its own state: the right one follows secondOn. The lamp is drawn before
        // the early returns below, so it shows for unavailable units as well.
        const bool lit = (state.part == KnobRules::rightHalf ? state.secondOn : state.on) != 0;
        EditorImages::drawHalf (g, lit ? Img::lampOn : Img::lampOff, float (width / 2) - u.f (12), u.f (174), float (u.s));

        if ((state.flags & unavailableMask) != 0)
        {
            drawUnavailable (g, state, u, fonts);
            return;
        }

        // An output effect shows an icon at double scale and its full name, with no name plate,
        // category or knobs.
        if (has (state, EffectPedalComponent::PedalOutputEffect))
        {
            EditorImages::drawHalf (g, Img::outputIcon, u.f (40), u.f (56), float (2 * u.s));
            g.setFont (fonts.bold24);
            g.setColour (EditorColours::darkInk);
            g.drawText (juce::String::fromUTF8 (state.effectName.c_str()), u.box (48, 60, 164, 24),
                        juce::Justification::centred, false);
            return;
        }

        drawNamePlate (g, state, u, fonts);

        // Only drawPlay depends on this colour; the looper and the parameters set their own before
        // drawing.
        g.setColour (state.part == KnobRules::rightHalf ? EditorColours::lightInk : EditorColours::darkInk);
        switch (windowViewOf (state))
        {
            case WindowView::looper:     drawLooper (g, state, u, fonts); break;
            case WindowView::play:       drawPlay (g, u, fonts); break;
            case WindowView::parameters: drawParameters (g, state, u, width, fonts); break;
        }
    }
}
