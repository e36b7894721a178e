/*
 * Checks the tuner in two stages: a table of values goes through the function that works out LEDs,
 * arrows and texts, then a component paints the values held by a model and the pictures are
 * compared where LEDs and texts belong. The painting test assigns the model's fields and takes a
 * new picture without notifying the component, so painting has to read the current values. The
 * last test notifies from a second thread and runs the message loop until the posted repaint is
 * done.
 */
#include "device/TN.h"
#include "editor/TunerComponent.h"
#include "guisupport/PixelProbe.h"
#include "support/DeviceModelFixture.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    using Values = TunerComponent::Values;

    // Turns the row of flags into the indices that are lit, so a case lists just those and a
    // failure prints them.
    std::vector<int> litLeds (const TunerComponent::Display& display)
    {
        std::vector<int> lit;
        for (size_t i = 0; i < display.lit.size(); ++i)
            if (display.lit[i])
                lit.push_back (static_cast<int> (i));
        return lit;
    }
}

TEST (TunerDisplay, StatesAndTexts)
{
    struct Case
    {
        const char* what;
        // In order: type, note, deviation, calibration, flat count and style. For { 1, 1, 9, 10,
        // 3, 1 } deviation 9 lights LED 9 and the right arrow, calibration 10 gives 435 + 10 =
        // 445, the flat count gives "x3", and note 1 in style 1 reads "HC".
        Values values;
        std::vector<int> lit;
        bool leftArrow, rightArrow, flatSign;
        const char* note;
        const char* pitch;
        const char* flat;
    };
    // Deviation 7 is the centre, and 6 and 8 light their LED and an arrow together. Note 12 stands
    // for no note: it shows "__" and leaves the outer LEDs dark. Values outside the tables must
    // give an empty name or no LED, not a read past the end.
    const Case cases[] = {
        { "chromatic D in tune", { 0, 5, 7, 0, 0, 0 }, { 7 }, false, false, false, "D", "435", "" },
        { "chromatic flat", { 0, 0, 2, 0, 0, 0 }, { 2 }, true, false, false, "A", "435", "" },
        { "near left also lights the arrow", { 0, 3, 6, 0, 0, 0 }, { 6 }, true, false, false, "C", "435", "" },
        { "sharp", { 0, 11, 13, 0, 0, 0 }, { 13 }, false, true, false, "G#", "435", "" },
        { "no note: no side LED", { 0, 12, 3, 0, 0, 0 }, {}, false, false, false, "__", "435", "" },
        { "no note: the right arrow still", { 0, 12, 10, 0, 0, 0 }, {}, false, true, false, "__", "435", "" },
        { "no note: the near LEDs still", { 0, 12, 8, 0, 0, 0 }, { 8 }, false, true, false, "__", "435", "" },
        { "calibration 5", { 0, 5, 7, 5, 0, 0 }, { 7 }, false, false, false, "D", "440", "" },
        { "guitar string 6", { 1, 6, 7, 0, 0, 0 }, { 7 }, false, false, true, "6", "435", "x0" },
        { "bass LB with flat 2", { 1, 6, 7, 0, 2, 1 }, { 7 }, false, false, true, "LB", "435", "x2" },
        { "bass HC", { 1, 1, 9, 10, 3, 1 }, { 9 }, false, true, true, "HC", "445", "x3" },
        { "a note beyond the table", { 0, 127, 7, 0, 0, 0 }, { 7 }, false, false, false, "", "435", "" },
        { "note 13", { 1, 13, 4, 0, 0, 0 }, {}, false, false, true, "", "435", "x0" },
        { "a bass style beyond the table", { 1, 3, 7, 0, 0, 2 }, { 7 }, false, false, true, "", "435", "x0" },
        { "a negative style", { 2, 3, 7, 0, 0, -2 }, { 7 }, false, false, true, "", "435", "x0" },
        { "a deviation beyond the row", { 0, 4, 40, 0, 0, 0 }, {}, false, true, false, "C#", "435", "" },
    };
    for (const auto& c : cases)
    {
        // Adds the case's name to a failure of any expectation in this pass.
        SCOPED_TRACE (c.what);
        const auto display = TunerComponent::displayFor (c.values);
        EXPECT_EQ (litLeds (display), c.lit);
        EXPECT_EQ (display.leftArrow, c.leftArrow);
        EXPECT_EQ (display.rightArrow, c.rightArrow);
        EXPECT_EQ (display.flatSign, c.flatSign);
        EXPECT_EQ (display.note, juce::String (c.note));
        EXPECT_EQ (display.referencePitch, juce::String (c.pitch));
        EXPECT_EQ (display.flat, juce::String (c.flat));
    }
}

class TunerComponentTest : public ::testing::Test
{
protected:
    // Paints straight into an image over white, without a window, so a pixel that isn't white was
    // drawn by the component.
    juce::Image snapshot (TunerComponent& tuner)
    {
        juce::Image image (juce::Image::ARGB, tuner.getWidth(), tuner.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        tuner.paintEntireComponent (g, false);
        return image;
    }

    // The rig must stay declared before the reference, which is bound through it during
    // construction.
    testing_support::DeviceModelRig rig;
    TN& model = *rig.model;
};

TEST_F (TunerComponentTest, PaintsTheLitLedAndTheTexts)
{
    TunerComponent tuner (model);
    tuner.setSize (448, 52);
    model.tunerType = 0;
    model.tunerNote = 5;
    model.tunerDeviation = 7;
    const auto inTune = snapshot (tuner);
    model.tunerDeviation = 0;
    const auto flat = snapshot (tuner);

    // The centre LED (430..464 image pixels, shown at half size) and LED 0 change between the two.
    const juce::Rectangle<int> centre (217, 6, 12, 8), first (6, 6, 18, 8);
    // Deviation 7 lights the centre LED and deviation 0 lights LED 0, so both places must differ
    // between the pictures.
    EXPECT_NE (inTune.getPixelAt (centre.getCentreX(), centre.getCentreY()), flat.getPixelAt (centre.getCentreX(), centre.getCentreY()));
    EXPECT_NE (inTune.getPixelAt (first.getCentreX(), first.getCentreY()), flat.getPixelAt (first.getCentreX(), first.getCentreY()));
    // The note's text is drawn below the LEDs; no flat text for the chromatic tuner.
    EXPECT_TRUE (pixels::anyDiffers (inTune, { 448 / 2 - 20, 28, 40, 24 }, juce::Colours::white));
    EXPECT_FALSE (pixels::anyDiffers (inTune, { 448 - 36, 32, 16, 16 }, juce::Colours::white));

    // The same area that was blank for type 0 now has to hold the flat text, "x2".
    model.tunerType = 1;
    model.tunerFlat = 2;
    EXPECT_TRUE (pixels::anyDiffers (snapshot (tuner), { 448 - 36, 32, 16, 16 }, juce::Colours::white));

    model.tunerType = 0;
    model.tunerNote = 127; // beyond the table: drawn without a name, and without a fault
    EXPECT_FALSE (pixels::anyDiffers (snapshot (tuner), { 448 / 2 - 20, 28, 40, 24 }, juce::Colours::white));
}

TEST_F (TunerComponentTest, TunerDataFromAnotherThreadPostsARepaint)
{
    TunerComponent tuner (model);
    std::thread notifier ([&tuner] { tuner.tunerStateChanged (TunerState::dataChanged); });
    notifier.join(); // returns without the message thread
    // The message loop hasn't run since the notification, so the repaint is still pending; running
    // the loop then clears it.
    EXPECT_TRUE (tuner.isRepaintPosted());
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&tuner] { return ! tuner.isRepaintPosted(); }));

    // This state must leave the component alone. The flag was just seen clear, so a repaint posted
    // here would show.
    tuner.tunerStateChanged (TunerState::entered); // the editor page's business
    EXPECT_FALSE (tuner.isRepaintPosted());
}
