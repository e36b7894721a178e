/*
 * Draws pedal faces into off-screen images and probes pixels and small areas for the expected
 * colours, and also checks the functions that choose name halves, note symbols, window views and
 * looper words. Tests that draw or pick views start from one sample state and change its fields,
 * and a field set earlier in a test stays in force for the later drawings. Probe points are image
 * pixels, mostly of a 240 by 260 face, so a change of layout means working them out again.
 */
#include "editor/EditorColours.h"
#include "editor/EffectPedalComponent.h"
#include "editor/PedalFace.h"
#include "guisupport/PixelProbe.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int faceWidth = 240;
    constexpr int faceHeight = 260;

    // The image starts fully transparent, so a pixel that was not painted keeps alpha 0. Its width
    // is held to at least 1, while paint still gets the width asked for.
    juce::Image draw (const PedalFace::State& state, int width = faceWidth)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, width), faceHeight, true);
        juce::Graphics g (image);
        PedalFace::paint (g, state, width, PedalFace::Fonts (state.scale));
        return image;
    }

    KnobRecord knob (const std::string& name, const std::string& value, uint16_t max, uint32_t v)
    {
        KnobRecord record;
        record.name = name;
        record.valueText = value;
        record.range.max = max;
        record.value = v;
        return record;
    }

    // The knobs stand at 50 %, 0 % and 100 %, and the fourth carries the dummy name, so one
    // drawing covers a half, an empty, a full and an absent value bar.
    PedalFace::State effectFace (int part = 0)
    {
        PedalFace::State state;
        state.part = part;
        state.unitIndex = 2;
        state.effectName = "Overdrive";
        state.categoryName = "DRIVE";
        state.on = 1;
        state.knobRecords = { knob ("Gain", "50", 100, 50), knob ("Tone", "0", 100, 0), knob ("Level", "100", 100, 100),
                              knob (KnobRecord::dummyName, "", 0, 0) };
        return state;
    }

    // Whether the area holds dark ink.
    bool inked (const juce::Image& image, juce::Rectangle<int> area)
    {
        // One pixel within 12 per colour channel is enough, so paler, smoothed edges of a glyph
        // don't count but its solid core does.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (pixels::near (image.getPixelAt (x, y), EditorColours::darkInk, 12))
                    return true;
        return false;
    }
}

TEST (PedalFace, FrameDisplayWindowAndValueBars)
{
    const auto image = draw (effectFace());
    EXPECT_TRUE (pixels::near (image.getPixelAt (4, 30), EditorColours::pedalBody));
    EXPECT_TRUE (pixels::near (image.getPixelAt (120, 22), EditorColours::separator));
    EXPECT_TRUE (pixels::near (image.getPixelAt (12, 100), EditorColours::lightInk)) << "the display window";
    EXPECT_TRUE (pixels::near (image.getPixelAt (120, 230), EditorColours::pedalBody)) << "the switch plate";

    // Column i starts at 16 + i * 224 / 4; the bar is (0, 74, p * 42, 10) in it.
    const auto bar = [] (int column) { return 16 + column * 56; };
    // Gain's bar is 0.5 * 42 = 21 pixels wide from x 16: x 26 lies in it and x 48 beyond it. Row
    // 79 runs through the middle of the bar's rows 74 to 83.
    EXPECT_TRUE (pixels::near (image.getPixelAt (bar (0) + 10, 79), EditorColours::darkInk)) << "half of 50 %";
    EXPECT_FALSE (pixels::near (image.getPixelAt (bar (0) + 32, 79), EditorColours::darkInk));
    EXPECT_FALSE (pixels::near (image.getPixelAt (bar (1) + 20, 79), EditorColours::darkInk)) << "0 %";
    // The full bar of column 2 covers x 128 to 169, so x 166 is still inked near its end.
    EXPECT_TRUE (pixels::near (image.getPixelAt (bar (2) + 38, 79), EditorColours::darkInk)) << "100 %";
    EXPECT_FALSE (inked (image, { bar (3), 60, 42, 40 })) << "the dummy column stays empty";
}

TEST (PedalFace, EmptyFaceShowsOnlyFrameLampAndBand)
{
    auto state = effectFace();
    // The missing and looper flags are set as well, so the empty face has to win over what they
    // would draw.
    state.flags = EffectPedalComponent::PedalEmpty | EffectPedalComponent::PedalMissing | EffectPedalComponent::PedalLooper;
    const auto empty = draw (state);

    // No name plate, no category, no columns: nothing in the window outside the band's rows.
    EXPECT_TRUE (pixels::near (empty.getPixelAt (160, 45), EditorColours::lightInk)) << "no name plate";
    EXPECT_TRUE (pixels::near (empty.getPixelAt (30, 90), EditorColours::lightInk)) << "no value bar";
    EXPECT_TRUE (pixels::anyDiffers (empty, { 18, 56, 203, 24 }, EditorColours::lightInk)) << "the band";

    // The assignment replaces the flags, so the empty and looper bits are gone for the second
    // drawing.
    state.flags = EffectPedalComponent::PedalMissing;
    const auto missing = draw (state);
    EXPECT_TRUE (pixels::near (missing.getPixelAt (15, 70), EditorColours::darkInk)) << "the outline";
    EXPECT_TRUE (inked (missing, { 26, 54, 29, 29 })) << "the question mark";
}

TEST (PedalFace, NamesSplitOnCharacters)
{
    // With an odd length part 1 gets the extra character: nine split into five and four. Part 0
    // takes the whole name.
    EXPECT_EQ (PedalFace::nameForPart ("ABCDEFGHI", 1), "ABCDE");
    EXPECT_EQ (PedalFace::nameForPart ("ABCDEFGHI", 2), "FGHI");
    EXPECT_EQ (PedalFace::nameForPart ("ABCDEFGHI", 0), "ABCDEFGHI");

    // Three two-byte and one three-byte character: halves of whole characters.
    const std::string name = "\xc3\xa9\xc3\xa8\xc3\xa0\xe2\x82\xac"; // "éèà€"
    // The name has nine bytes but four characters. Cutting after five bytes would break the third
    // character in two; counting characters gives two and two.
    const auto left = PedalFace::nameForPart (name, 1), right = PedalFace::nameForPart (name, 2);
    EXPECT_EQ (left, juce::String::fromUTF8 ("\xc3\xa9\xc3\xa8"));
    EXPECT_EQ (right, juce::String::fromUTF8 ("\xc3\xa0\xe2\x82\xac"));
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (left.toRawUTF8(), 100));
}

TEST (PedalFace, WidthZeroPaintsNothing)
{
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    {
        // The inner scope ends the Graphics before the pixels are read.
        juce::Graphics g (image);
        PedalFace::paint (g, effectFace(), 0, PedalFace::Fonts (0.0));
    }
    EXPECT_TRUE (pixels::allTransparent (image));
}

TEST (PedalFace, UnknownNoteCodePrintsItsWarning)
{
    auto state = effectFace();
    // The first two columns get one unknown and one known code, so a single drawing shows both
    // outcomes.
    state.knobRecords[0].noteCode = 0x1234;
    state.knobRecords[1].noteCode = 0x19;
    state.knobRecords[1].noteCount = 3;
    // The warning is printed while painting, so the capture has to start before draw. The whole
    // output is compared: a second warning in the same drawing would fail the test.
    testing::internal::CaptureStdout();
    const auto image = draw (state);
    const auto out = testing::internal::GetCapturedStdout();
    EXPECT_EQ (out, "Warning: Unknown note value (0x1234)!\n");
    // A symbol sits 12 pixels into its column, and the columns start at 16 and 72.
    EXPECT_FALSE (inked (image, { 16 + 12, 74, 23, 23 })) << "no symbol for the unknown code";
    EXPECT_TRUE (inked (image, { 72 + 12, 74, 23, 23 })) << "the quarter note";

    // ASSERT stops here on an empty optional, which the next line would otherwise dereference.
    ASSERT_TRUE (PedalFace::noteSymbolOf (0x19, 3).has_value());
    EXPECT_EQ (PedalFace::noteSymbolOf (0x19, 3)->digits, "x3");
    // The digits can also come from the code itself: the count is 0 here and "3" still appears.
    EXPECT_EQ (PedalFace::noteSymbolOf (0x1A33, 0)->digits, "3");
    for (const uint32_t code : { 0x16u, 0x17u, 0x18u, 0x1Au, 0x172Eu, 0x182Eu, 0x192Eu, 0x1A2Eu })
        EXPECT_TRUE (PedalFace::noteSymbolOf (code, 0).has_value()) << code;
}

TEST (PedalFace, WindowViews)
{
    using View = PedalFace::WindowView;
    auto state = effectFace();
    state.flags = EffectPedalComponent::PedalLooper;
    struct Case { int part; uint32_t looper; bool showKnobs; View view; };
    // The looper state doesn't decide alone: state 4 gives the parameters on part 0 with showKnobs
    // set, but the looper view on part 2 without it. On part 0 state 2 still shows the parameters
    // and state 3 the looper.
    for (const auto c : { Case { 0, 2, false, View::parameters }, Case { 0, 3, false, View::looper },
                          Case { 0, 8, false, View::looper }, Case { 1, 1, false, View::looper },
                          Case { 0, 4, true, View::parameters }, Case { 2, 4, false, View::looper } })
    {
        state.part = c.part;
        state.looperState = c.looper;
        state.showKnobs = c.showKnobs;
        EXPECT_EQ (PedalFace::windowViewOf (state), c.view) << c.part << " " << c.looper;
    }

    state.flags = EffectPedalComponent::PedalTempoUnit;
    state.part = 0;
    state.showKnobs = false;
    // The sample state is switched on, which a tempo unit needs for the play view; with on at 0 it
    // falls back to the parameters.
    EXPECT_EQ (PedalFace::windowViewOf (state), View::play);
    state.on = 0;
    EXPECT_EQ (PedalFace::windowViewOf (state), View::parameters);

    // For state 8 the second argument picks the word: 0 gives STOPPED and 1 gives PLAY.
    EXPECT_EQ (PedalFace::looperWord (8, 0), "STOPPED");
    EXPECT_EQ (PedalFace::looperWord (8, 1), "PLAY");
    EXPECT_EQ (PedalFace::looperWord (42, 0), "REC");
}

TEST (PedalFace, ScalesWithTheViewWidth)
{
    auto state = effectFace();
    state.scale = 0.5;
    const auto image = draw (state, 120);
    // The probes lie just inside the halved edges, so a face drawn at full size or a wrong scale
    // shows up here. The image keeps its height of 260, which leaves transparent rows below the
    // face.
    EXPECT_TRUE (pixels::near (image.getPixelAt (112, 48), EditorColours::lightInk)) << "the window to (115, 51), half size";
    EXPECT_TRUE (pixels::near (image.getPixelAt (8, 80), EditorColours::pedalBody)) << "the body to 84";
    EXPECT_EQ (image.getPixelAt (20, 92).getAlpha(), 0)
        << "nothing below the half-size face";
}

TEST (PedalFace, PlayViewFaderAndLooperViewDrawTheirParts)
{
    auto state = effectFace();
    state.flags = EffectPedalComponent::PedalTempoUnit;
    const auto play = draw (state);
    EXPECT_TRUE (pixels::near (play.getPixelAt (41, 80), EditorColours::darkInk)) << "the PLAY box's outline";
    // This area lies inside the 21 pixels that Gain's bar would fill at 50 %, so a bar drawn by
    // mistake would be found.
    EXPECT_FALSE (inked (play, { 16 + 1, 75, 20, 8 })) << "no value bar";

    // A fader-style effect: the track of the first column at x 32..38 of it.
    state.flags = EffectPedalComponent::PedalFaderStyle;
    const auto fader = draw (state);
    // x 51 is the middle of the track, which runs from 48 to 54 in the image. The next probe, x
    // 36, is where the 50 % bar would still reach.
    EXPECT_TRUE (pixels::near (fader.getPixelAt (16 + 35, 70), EditorColours::darkInk));
    EXPECT_FALSE (pixels::near (fader.getPixelAt (16 + 20, 79), EditorColours::darkInk)) << "no value bar";

    // A looper recording on part 0: the word's box outlined, "STOP" and its press icon at the right.
    state.flags = EffectPedalComponent::PedalLooper;
    state.looperState = LooperState::rec;
    const auto looper = draw (state);
    EXPECT_TRUE (pixels::near (looper.getPixelAt (17, 80), EditorColours::darkInk)) << "the word's outline";
    EXPECT_TRUE (inked (looper, { 212, 74, 14, 24 })) << "the second press icon";
}
