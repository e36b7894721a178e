/*
 * Paints the pedal's tuner display from values the model holds. A data notification only posts a
 * repaint; paint then copies the values with valuesOf, lets displayFor turn them into lit flags
 * and texts, and draws the result, so what to show is decided apart from how it is drawn. The
 * pictures are drawn by code and requested through AppImages::cached, under a key made of picture
 * and lit state. They are laid out at twice their shown size, while the texts use the component's
 * own coordinates.
 */
#include "editor/TunerComponent.h"

#include "device/TN.h"
#include "editor/EditorColours.h"
#include "ui/AppFonts.h"
#include "ui/AppImages.h"

namespace
{
    // Hash codes under which the tuner's pictures live in the toolkit's cache ("TnvTune\0").
    constexpr juce::int64 cacheKeyBase = 0x546e7654756e6500;

    // The numeric value of an enumerator goes into the cache key in imageOf, so no two may share
    // one.
    enum class Picture
    {
        side,
        nearLeft,
        centre,
        nearRight,
        leftArrow,
        rightArrow,
        flatSign
    };

    // Sizes are in picture pixels, which paint halves: a side LED of 60 by 40 shows as 30 by 20.
    // The layout in paint is computed from these widths, so changing one moves everything to its
    // right.
    juce::Rectangle<int> sizeOf (Picture picture)
    {
        switch (picture)
        {
            case Picture::side:
            case Picture::nearLeft:
            case Picture::nearRight:  return { 60, 40 };
            case Picture::centre:     return { 34, 42 };
            case Picture::leftArrow:
            case Picture::rightArrow: return { 23, 34 };
            case Picture::flatSign:   return { 12, 36 };
        }
        return {};
    }

    const juce::Colour ledLit (255, 84, 60);
    const juce::Colour ledUnlit (70, 40, 38);
    const juce::Colour centreLit (92, 230, 110);
    const juce::Colour centreUnlit (36, 70, 44);
    const juce::Colour arrowLit (255, 84, 60);
    const juce::Colour arrowUnlit (70, 78, 86);
    const juce::Colour flatInk = EditorColours::darkInk;

    // Called with boxes of different sizes, for the body and for the lit core. The slanted tips
    // stay 14 pixels long whatever the box, so a box must be wider than that.
    juce::Path shapeOf (Picture picture, juce::Rectangle<float> box)
    {
        juce::Path path;
        const auto x = box.getX(), y = box.getY(), r = box.getRight(), b = box.getBottom(), cy = box.getCentreY();
        switch (picture)
        {
            case Picture::side:
            case Picture::centre:
                path.addRoundedRectangle (box, 4.0f);
                break;
            case Picture::nearLeft: // a pentagon pointing right, toward the centre
                path.startNewSubPath (x, y);
                path.lineTo (r - 14.0f, y);
                path.lineTo (r, cy);
                path.lineTo (r - 14.0f, b);
                path.lineTo (x, b);
                path.closeSubPath();
                break;
            case Picture::nearRight: // a pentagon pointing left
                path.startNewSubPath (r, y);
                path.lineTo (x + 14.0f, y);
                path.lineTo (x, cy);
                path.lineTo (x + 14.0f, b);
                path.lineTo (r, b);
                path.closeSubPath();
                break;
            case Picture::leftArrow: // points right
                path.addTriangle (x, y, r, cy, x, b);
                break;
            case Picture::rightArrow: // points left
                path.addTriangle (r, y, x, cy, r, b);
                break;
            // Stays empty because the flat sign is an open stroke, not a filled shape; drawPicture
            // handles it before it would get here.
            case Picture::flatSign:
                break;
        }
        return path;
    }

    void drawPicture (juce::Graphics& g, Picture picture, bool lit)
    {
        const auto box = sizeOf (picture).toFloat();
        // The flat sign has one look, so this branch ignores lit and returns before a colour is
        // chosen.
        if (picture == Picture::flatSign)
        {
            juce::Path flat;
            flat.startNewSubPath (2.0f, 1.0f);
            flat.lineTo (2.0f, 34.0f);
            flat.cubicTo (12.0f, 28.0f, 12.0f, 18.0f, 8.0f, 17.0f);
            flat.cubicTo (5.0f, 16.5f, 3.0f, 19.0f, 2.0f, 21.0f);
            g.setColour (flatInk);
            g.strokePath (flat, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            return;
        }
        const auto isCentre = picture == Picture::centre;
        const auto isArrow = picture == Picture::leftArrow || picture == Picture::rightArrow;
        const auto colour = isArrow ? (lit ? arrowLit : arrowUnlit)
                                    : isCentre ? (lit ? centreLit : centreUnlit) : (lit ? ledLit : ledUnlit);
        const auto shape = shapeOf (picture, box.reduced (isArrow ? 1.0f : 3.0f));
        g.setColour (colour);
        g.fillPath (shape);
        // A lit LED gets a brighter core of the same shape: on a side LED the 60 by 40 box shrinks
        // to 40 by 16. Arrows only change colour.
        if (lit && ! isArrow)
        {
            g.setColour (colour.brighter (0.6f).withAlpha (0.7f));
            g.fillPath (shapeOf (picture, box.reduced (10.0f, 12.0f)));
        }
    }

    juce::Image imageOf (Picture picture, bool lit)
    {
        // Two keys per picture, unlit even and lit odd: the lit centre gets base + 2 * 2 + 1 =
        // base + 5. The spacing of two keeps neighbouring pictures apart.
        const auto key = cacheKeyBase + static_cast<juce::int64> (picture) * 2 + (lit ? 1 : 0);
        return AppImages::cached (key, sizeOf (picture), [picture, lit] (juce::Graphics& g) { drawPicture (g, picture, lit); });
    }
}

const std::array<std::array<juce::String, TunerComponent::noteCount>, TunerComponent::rowCount>& TunerComponent::noteNames()
{
    // Each row is filled up to 13 entries so that index 12, the value for no note, gives "__" in
    // all of them. String numbers sit at their own index in row 1 but one place later in row 2,
    // after "HC".
    static const std::array<std::array<juce::String, noteCount>, rowCount> names {
        { { "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "__" },
          { "", "1", "2", "3", "4", "5", "6", "7", "", "", "", "", "__" },
          { "", "HC", "1", "2", "3", "4", "LB", "", "", "", "", "", "__" } }
    };
    return names;
}

TunerComponent::Display TunerComponent::displayFor (const Values& values)
{
    Display display;
    // The pedal can report any note up to 127 and any tuner kind: what lies outside the table shows
    // no name.
    const auto noteShown = values.note < noNote;
    // Widened to 64 bits before adding one, so the largest noteStyle cannot overflow. Type 0
    // ignores the style; otherwise style 0 picks row 1 and style 1 picks row 2.
    const auto row = values.type == 0 ? 0 : static_cast<int64_t> (values.noteStyle) + 1;
    // The row is checked while still signed, before the cast to an index. Note 12 is let through
    // here, unlike in noteShown, so that "__" is displayed.
    if (values.note <= noNote && row >= 0 && row < rowCount)
        display.note = noteNames()[static_cast<size_t> (row)][values.note];

    const auto deviation = values.deviation;
    for (uint32_t i = 0; i < display.lit.size(); ++i)
    {
        // Without a note the outer LEDs stay dark, but the middle three, 6 to 8, still follow the
        // deviation. With note 4 and deviation 3, LED 3 lights together with the left arrow.
        const auto isSide = i < 6 || i > 8;
        display.lit[i] = deviation == i && (noteShown || ! isSide);
    }
    display.leftArrow = noteShown && deviation <= 6;
    display.rightArrow = deviation >= 8;
    display.flatSign = values.type != 0;
    display.referencePitch = juce::String (435 + values.calibration);
    if (values.type != 0)
        display.flat = "x" + juce::String (values.flat);
    return display;
}

// Copying into a plain struct lets one paint work from fixed numbers even if the model changes
// while it draws.
TunerComponent::Values TunerComponent::valuesOf (const TN& model)
{
    Values values;
    values.type = model.tunerType.load();
    values.note = model.tunerNote.load();
    values.deviation = model.tunerDeviation.load();
    values.calibration = model.tunerCalibration.load();
    values.flat = model.tunerFlat.load();
    values.noteStyle = static_cast<int32_t> (model.tunerNoteStyle.load());
    return values;
}

TunerComponent::TunerComponent (TN& deviceModel)
    : model (deviceModel), repaintUpdate ([this] { repaint(); })
{
    setOpaque (false);
    // Registered last, once repaintUpdate exists, since a notification may use it at once.
    model.addListener (this);
}

TunerComponent::~TunerComponent()
{
    // Unregister before cancelling: a notification arriving after the cancel could otherwise post
    // a repaint for a component being destroyed.
    model.removeListener (this);
    repaintUpdate.cancel();
}

void TunerComponent::tunerStateChanged (int what)
{
    if (what == TunerState::dataChanged)
        repaintUpdate.post();
}

void TunerComponent::paint (juce::Graphics& g)
{
    const auto display = displayFor (valuesOf (model));

    {
        // Limits the half-size scale to the pictures; the texts below need the unscaled
        // coordinates back.
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::scale (0.5f));

        const auto draw = [&g] (Picture picture, bool lit, int x, int y) { g.drawImageAt (imageOf (picture, lit), x, y); };
        // One pixel of gap after each side LED gives a step of 61, so the near-left LED starts at
        // 6 * 61 = 366.
        const auto step = sizeOf (Picture::side).getWidth() + 1;
        for (int i = 0; i < 6; ++i)
            draw (Picture::side, display.lit[static_cast<size_t> (i)], i * step, 0);

        const auto x6 = 6 * step;
        draw (Picture::nearLeft, display.lit[6], x6, 0);
        draw (Picture::leftArrow, display.leftArrow, x6, 60);
        const auto centreX = x6 + 4 + sizeOf (Picture::nearLeft).getWidth();
        draw (Picture::centre, display.lit[7], centreX, 0);
        const auto nearRightX = centreX + 4 + sizeOf (Picture::centre).getWidth();
        draw (Picture::nearRight, display.lit[8], nearRightX, 0);
        const auto xr = nearRightX + 1 + sizeOf (Picture::nearRight).getWidth();
        // Aligns the arrow's right edge with that of the near-right LED: xr is 529, so it starts
        // at 529 - 23 = 506.
        draw (Picture::rightArrow, display.rightArrow, xr - sizeOf (Picture::rightArrow).getWidth(), 60);
        for (int k = 0; k < 6; ++k)
            draw (Picture::side, display.lit[static_cast<size_t> (9 + k)], xr + k * step, 0);
        if (display.flatSign)
            draw (Picture::flatSign, false, xr + 5 * step + step - 90, 54);
    }

    // The LED row has a fixed length, 894 picture pixels or 447 on screen, whereas the texts are
    // placed from the component's width. A new width therefore shifts the texts against the
    // pictures.
    const auto width = getWidth();
    g.setColour (EditorColours::darkInk);
    g.setFont (getAppFont (juce::Font::bold, 24.0f));
    g.drawText (display.note, width / 2 - 20, 28, 40, 24, juce::Justification::centred, false);
    g.setFont (getAppFont (juce::Font::bold, 14.0f));
    g.drawText (display.referencePitch, width - 110, 32, 24, 16, juce::Justification::centred, false);
    if (display.flat.isNotEmpty())
        g.drawText (display.flat, width - 36, 32, 16, 16, juce::Justification::centred, false);
}
