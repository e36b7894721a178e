/*
 * Tests a dialog that shows one installed effect's name, picture and parameter explanations. The
 * fixture connects a page rig and borrows the effect with id 0x05000001 from its model. The tests
 * overwrite that effect's fields, build the dialog on the same model and id, and then compare
 * texts, bounds and pixels. Single rows are painted straight into an image, so their markings are
 * checked without a window. The last test uses an id that is not installed and also closes a real
 * dialog window through its OK button.
 */
#include "EffectPageRig.h"

#include "library/EffectPropertiesComponent.h"
#include "ui/DialogLauncher.h"
#include "ui/Palette.h"

namespace
{
    using namespace effect_page_tests;

    struct EffectPropertiesTest : ::testing::Test
    {
        EffectPropertiesTest()
        {
            // A constructor cannot use the ASSERT macros, which return from the function, so a
            // failed connection is only recorded here and the test body still runs.
            EXPECT_TRUE (page.connect()) << page.rig.model->getLastError();
            chorus = page.rig.model->installedEffects.getById (0x05000001);
        }

        juce::Image paintRow (EffectPropertiesComponent& properties, int row, int width = 428, int height = 21)
        {
            // The image starts fully transparent, so an alpha of 0 later means that the row
            // painted nothing at that pixel.
            juce::Image image (juce::Image::ARGB, width, height, true);
            juce::Graphics g (image);
            properties.paintListBoxItem (row, g, width, height, false);
            return image;
        }

        PageRig page;
        KfxEffect* chorus = nullptr;
    };
}

TEST (EffectPropertiesComponent, RowsAre21PixelsPerStarted75BytesOfTheLongestExplanation)
{
    // Both sides of each step are covered: 75 bytes still fit one line of 21 pixels, while 76
    // start a second and give 42. No text gives 1, not 0.
    const std::pair<size_t, int> cases[] = { { 0, 1 }, { 1, 21 }, { 75, 21 }, { 76, 42 }, { 150, 42 }, { 151, 63 } };
    for (const auto& [bytes, height] : cases)
        EXPECT_EQ (EffectPropertiesComponent::rowHeightFor (bytes), height) << bytes << " bytes";
}

TEST_F (EffectPropertiesTest, TheModulesNamePictureAndParametersAreShown)
{
    ASSERT_NE (chorus, nullptr);
    chorus->displayName = "  Chorus  ";
    // The 76 bytes of the first explanation set the height for the whole list, so the row with
    // "short" is 42 pixels high as well.
    chorus->paramHelp = { { "Depth", std::string (76, 'x'), false, false }, { "Rate", "short", false, true } };

    EffectPropertiesComponent properties (*page.rig.model, 0x05000001);
    properties.setSize (535, 337);
    EXPECT_EQ (properties.getNameLabel().getText(), "Chorus");
    EXPECT_EQ (properties.getParamList().getRowHeight(), 42);
    EXPECT_EQ (properties.getNumRows(), 2);
    EXPECT_EQ (properties.getParamList().getBounds(), juce::Rectangle<int> (73, 116, 428, 168));
    ASSERT_TRUE (properties.getPicture().isVisible());
    const auto pictureWidth = chorus->picture.getImage()->getWidth();
    // The picture's right edge stays at x = 124 whatever its width: one 50 pixels wide would start
    // at 74.
    EXPECT_EQ (properties.getPicture().getBounds().getTopLeft(), juce::Point<int> (124 - pictureWidth, 40));
    // Integer division puts the button at x = 267 - 22 = 245, and its top is at 337 - 42 = 295.
    EXPECT_EQ (properties.getOkButton().getBounds(), juce::Rectangle<int> (535 / 2 - 22, 337 - 42, 44, 26));

    // The two lines of the frame.
    const auto image = properties.createComponentSnapshot (properties.getLocalBounds(), false);
    EXPECT_TRUE (pixels::near (image.getPixelAt (144, 200), Palette::outline, 4));
    EXPECT_TRUE (pixels::near (image.getPixelAt (300, 116), Palette::outline, 4));
}

TEST_F (EffectPropertiesTest, NamesGetAnInvertedPlateOrAPedalMarker)
{
    chorus->paramHelp = { { "Mix", "Inverted", true, false }, { "Tone", "Pedal", false, true }, { "Both", "Both", true, true },
                          { "Plain", "Plain", false, false } };
    EffectPropertiesComponent properties (*page.rig.model, 0x05000001);

    const auto inverted = paintRow (properties, 0);
    // The plate covers x = 2 and x = 55 but leaves x = 1 clear. The marker of the next row does
    // reach x = 0, so the columns at the left edge tell the two apart.
    EXPECT_TRUE (pixels::near (inverted.getPixelAt (2, 15), Palette::text, 2));
    EXPECT_TRUE (pixels::near (inverted.getPixelAt (55, 2), Palette::text, 2));
    EXPECT_EQ (inverted.getPixelAt (1, 8).getAlpha(), 0);

    const auto pedal = paintRow (properties, 1);
    EXPECT_TRUE (pixels::near (pedal.getPixelAt (0, 15), Palette::text, 2));
    EXPECT_TRUE (pixels::near (pedal.getPixelAt (9, 2), Palette::text, 2));
    EXPECT_EQ (pedal.getPixelAt (11, 15).getAlpha(), 0);

    // Both flags: the plate and no marker.
    const auto both = paintRow (properties, 2);
    EXPECT_TRUE (pixels::near (both.getPixelAt (2, 15), Palette::text, 2));
    EXPECT_EQ (both.getPixelAt (0, 15).getAlpha(), 0);

    const auto plain = paintRow (properties, 3);
    EXPECT_EQ (plain.getPixelAt (2, 15).getAlpha(), 0);
    EXPECT_EQ (plain.getPixelAt (0, 15).getAlpha(), 0);
    // Every row ends in its separator line.
    EXPECT_TRUE (pixels::near (plain.getPixelAt (200, 20), Palette::outline, 2));
}

TEST_F (EffectPropertiesTest, AnEffectThatIsNotInstalledShowsNothingAndStillCloses)
{
    EffectPropertiesComponent properties (*page.rig.model, 0x7F000001);
    EXPECT_EQ (properties.getNameLabel().getText(), "");
    EXPECT_FALSE (properties.getPicture().isVisible());
    EXPECT_EQ (properties.getNumRows(), 0);
    EXPECT_EQ (properties.getParamList().getRowHeight(), 1);
    // Row 0 is already past the end of this empty list. Painting it must leave even the separator
    // line out.
    const auto image = paintRow (properties, 0);
    EXPECT_TRUE (pixels::allTransparent (image));

    auto content = std::make_unique<EffectPropertiesComponent> (*page.rig.model, 0x7F000001);
    content->setSize (535, 337);
    // The pointer is taken before the move, because the content is handed over with it. It may be
    // used only while the window is open.
    auto* shown = content.get();
    auto* window = launchDialogWindow (std::move (content), "Effect Properties", Palette::background, true, false);
    ASSERT_NE (window, nullptr);
    // triggerClick posts the click instead of running it at once, so the window is still there on
    // return and its closing has to be waited for.
    shown->getOkButton().triggerClick();
    ASSERT_TRUE (page.until ([] { return findWindow<juce::DialogWindow>() == nullptr; }));
}
