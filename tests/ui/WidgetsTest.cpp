/*
 * Drives the buttons, the image view, the spinner and the dialog through their public calls, and
 * checks their state, their geometry and the pixels of snapshots. The fixture makes one
 * look-and-feel the default for the length of a test and closes open dialogs before taking it
 * away. Clicks, timers and the deletion of windows take effect only while the message loop runs,
 * so tests that depend on them pump it until a condition holds or a time limit passes.
 */
#include "ui/LoadingIndicatorComponent.h"
#include "ui/RTImageButton.h"
#include "ui/TNDialogComponent.h"
#include "ui/TNImageComponent.h"
#include "ui/TNTransparentButton.h"
#include "ui/TonvaraLookAndFeel.h"
#include "guisupport/DialogWindows.h"
#include "guisupport/PixelProbe.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image solid (int w, int h, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), colour);
        return image;
    }

    using dialogs::findDialogWindow;

    void closeAllDialogs()
    {
        // Asking without creating avoids making a manager just to find that no dialog was open.
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
            modal->cancelAllModalComponents();
        // Dismissed windows are deleted asynchronously; none may outlive the test.
        testing_support::runMessageLoopUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }, 2000);
    }

    class WidgetsTest : public ::testing::Test
    {
    protected:
        void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        void TearDown() override
        {
            // The toolkit keeps only a pointer to look, which dies with the fixture. The dialogs
            // that draw with it have to go first, and then the default is reset.
            closeAllDialogs();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }
        TonvaraLookAndFeel look;
    };
}

TEST_F (WidgetsTest, ImageButtonPicksTheImageOfItsStateWithFallbacks)
{
    // Comparing two juce::Image objects asks whether they share the same pixel data, not whether
    // they look alike, so the checks below prove which image was picked.
    const auto normal = solid (4, 4, juce::Colours::red), over = solid (4, 4, juce::Colours::green),
               down = solid (4, 4, juce::Colours::blue), disabled = solid (4, 4, juce::Colours::grey);

    RTImageButton button;
    button.setImages (normal, over, down, disabled);
    EXPECT_EQ (button.getCurrentImage(), normal);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (button.getCurrentImage(), down);
    // The button is still toggled on here, so this also shows that being disabled wins over the
    // toggle state.
    button.setEnabled (false);
    EXPECT_EQ (button.getCurrentImage(), disabled);

    // Toggled on without a down image: the over image, else the normal one.
    button.setEnabled (true);
    button.setImages (normal, over, {}, disabled);
    EXPECT_EQ (button.getCurrentImage(), over);
    button.setImages (normal, {}, {}, disabled);
    EXPECT_EQ (button.getCurrentImage(), normal);

    // A disabled ancestor disables the button too.
    juce::Component parent;
    parent.addAndMakeVisible (button);
    parent.setEnabled (false);
    // The button's own enabled flag is still set; only the parent's state has changed.
    EXPECT_EQ (button.getCurrentImage(), disabled);
}

TEST_F (WidgetsTest, ImageButtonFitsItsImageToTheBottomEdge)
{
    RTImageButton button;
    const auto image = solid (20, 20, juce::Colours::red);
    button.setImages (image, image, image, image);

    button.setSize (40, 100);
    // A snapshot paints the button without a window. The later steps also take one before reading
    // getImageBounds, so that the bounds belong to a paint with the current size and settings.
    const auto snapshot = button.createComponentSnapshot (button.getLocalBounds());
    // Width is the limit: 40 / 20 = 2 scales the image to 40 x 40, and 100 - 40 = 60 puts it on
    // the bottom edge.
    EXPECT_EQ (button.getImageBounds(), juce::Rectangle<int> (0, 60, 40, 40));
    EXPECT_EQ (snapshot.getPixelAt (20, 30).getAlpha(), 0) << "free space above the image";
    EXPECT_TRUE (pixels::near (snapshot.getPixelAt (20, 80), juce::Colours::red));

    button.setSize (100, 40); // wider than the image: fitted to the height, centred
    button.createComponentSnapshot (button.getLocalBounds());
    // The height allows a scale of 40 / 20 = 2, and the free width is split evenly: (100 - 40) / 2
    // = 30.
    EXPECT_EQ (button.getImageBounds(), juce::Rectangle<int> (30, 0, 40, 40));

    button.preserveProportions = false;
    button.createComponentSnapshot (button.getLocalBounds());
    // Without kept proportions the image is stretched over the whole button.
    EXPECT_EQ (button.getImageBounds(), juce::Rectangle<int> (0, 0, 100, 40));

    button.scaleImageToFit = false;
    button.createComponentSnapshot (button.getLocalBounds());
    // Unscaled, the image is centred both ways, at (100 - 20) / 2 = 40 and (40 - 20) / 2 = 10, and
    // no longer sits on the bottom edge.
    EXPECT_EQ (button.getImageBounds(), juce::Rectangle<int> (40, 10, 20, 20));
}

TEST_F (WidgetsTest, ButtonsWithoutAnythingToShowDrawNothing)
{
    RTImageButton disabledWithoutImage;
    const auto image = solid (20, 20, juce::Colours::red);
    disabledWithoutImage.setImages (image, image, image, {});
    disabledWithoutImage.drawText = true;
    disabledWithoutImage.setButtonText ("Caption");
    disabledWithoutImage.setSize (40, 40);
    disabledWithoutImage.setEnabled (false);
    // The missing disabled image suppresses the caption too, although drawText is on.
    EXPECT_TRUE (pixels::allTransparent (disabledWithoutImage.createComponentSnapshot ({ 0, 0, 40, 40 })));

    TNTransparentButton caption;
    caption.setButtonText ("Caption");
    // 8 pixels are too narrow for the caption, and nothing at all is drawn then, not even a
    // shortened text.
    caption.setSize (8, 20);
    EXPECT_TRUE (pixels::allTransparent (caption.createComponentSnapshot ({ 0, 0, 8, 20 })));
    caption.setSize (80, 20);
    EXPECT_FALSE (pixels::allTransparent (caption.createComponentSnapshot ({ 0, 0, 80, 20 })));
}

TEST_F (WidgetsTest, ImageComponentDrawsItsImageAsAMaskWhenTinted)
{
    TNImageComponent view;
    view.setSize (10, 10);
    const auto image = solid (10, 10, juce::Colours::red);
    view.setImage (image);
    EXPECT_EQ (view.getImage(), image);
    EXPECT_TRUE (pixels::near (view.createComponentSnapshot ({ 0, 0, 10, 10 }).getPixelAt (5, 5), juce::Colours::red));

    // Setting this colour is what turns tinting on. From then on the image supplies only its
    // alpha, and as the red is opaque the result is full blue.
    view.setColour (TNImageComponent::imageColourId, juce::Colours::blue);
    EXPECT_TRUE (pixels::near (view.createComponentSnapshot ({ 0, 0, 10, 10 }).getPixelAt (5, 5), juce::Colours::blue));
}

TEST_F (WidgetsTest, SpinnerTurnsOnlyWhileVisible)
{
    juce::Component parent;
    LoadingIndicatorComponent spinner;
    spinner.setSize (100, 100);
    EXPECT_FALSE (spinner.isSpinning());

    parent.addAndMakeVisible (spinner);
    // The parent is neither visible nor on the desktop, so the spinner's own visibility is enough
    // to start it.
    EXPECT_TRUE (spinner.isSpinning());
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return spinner.getAngle() >= 0.2f; }, 2000));

    spinner.setVisible (false);
    EXPECT_FALSE (spinner.isSpinning());
    // Running the loop for a while after this reading gives a leftover timer tick the chance to
    // show itself.
    const auto angle = spinner.getAngle();
    testing_support::runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (spinner.getAngle(), angle);
}

TEST_F (WidgetsTest, DialogButtonsSitWhereTheFrameWantsThem)
{
    const juce::Colour background (28, 32, 38);
    struct Case { bool ok, cancel; int okX; };
    // Alone, the OK button is centred: (352 - 44) / 2 = 154. Beside Cancel it moves left to 108
    // and ends at 152, which leaves 56 pixels before Cancel at 208.
    for (const auto c : { Case { true, false, 154 }, Case { true, true, 108 } })
    {
        SCOPED_TRACE (c.cancel);
        TNDialogComponent dialog ("Message", c.ok, c.cancel);
        dialog.setSize (352, 124);
        EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (c.okX, 82, 44, 26));
        EXPECT_EQ (dialog.getCancelButton().isVisible(), c.cancel);
        if (c.cancel)
        {
            EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (208, 82, 59, 26));
        }

        // Pixel probes: the OK button's outline and caption, the message in the middle, and plain
        // background where no button is.
        const auto snapshot = dialog.createComponentSnapshot (dialog.getLocalBounds());
        // The button outline is inset by 2, so it is looked for from row 82 + 2 = 84.
        EXPECT_TRUE (pixels::anyDiffers (snapshot, { c.okX + 2, 84, 40, 2 }, background, 6)) << "outline";
        EXPECT_TRUE (pixels::anyDiffers (snapshot, { c.okX + 10, 88, 24, 14 }, background)) << "caption";
        EXPECT_TRUE (pixels::anyDiffers (snapshot, { 120, 32, 112, 20 }, background)) << "message";
        EXPECT_FALSE (pixels::anyDiffers (snapshot, { 0, 82, c.okX - 1, 26 }, background, 2)) << "left of OK";
        // The area must differ from the background exactly when Cancel is wanted.
        EXPECT_EQ (pixels::anyDiffers (snapshot, { 208, 82, 59, 26 }, background, 2), c.cancel) << "Cancel";
    }
}

TEST_F (WidgetsTest, DialogWithoutButtonsHasNone)
{
    TNDialogComponent dialog ("Updating Effects...", false, false);
    dialog.setSize (352, 124);
    EXPECT_FALSE (dialog.getOkButton().isVisible());
    EXPECT_FALSE (dialog.getCancelButton().isVisible());
    // Unwanted buttons are not even added as children. The message is no child either, so the
    // dialog has to paint it itself.
    EXPECT_EQ (dialog.getNumChildComponents(), 0);
}

TEST_F (WidgetsTest, LaunchedDialogHasItsFrameAndEndsWithItsButtons)
{
    struct Case { bool ok; int expected; };
    for (const auto c : { Case { true, 1 }, Case { false, 0 } })
    {
        // Ownership passes to launch. The window and content pointers below are only borrowed and
        // must not be used once the window has closed.
        TNDialogComponent::launch (std::make_unique<TNDialogComponent> ("Really?", true, true), "Title", 352, 124);
        auto* window = findDialogWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "Title");
        EXPECT_EQ (window->getTitleBarHeight(), 24);
        EXPECT_FALSE (window->isUsingNativeTitleBar());
        EXPECT_EQ (window->getCloseButton(), nullptr);
        EXPECT_TRUE (window->isCurrentlyModal());

        auto* content = dynamic_cast<TNDialogComponent*> (window->getContentComponent());
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getWidth(), 352);
        EXPECT_EQ (content->getHeight(), 124);

        // -1 is neither of the expected results, so a callback that never came cannot pass for an
        // answer.
        int result = -1;
        juce::ModalComponentManager::getInstance()->attachCallback (
            window, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));
        (c.ok ? content->getOkButton() : content->getCancelButton()).triggerClick();
        // triggerClick only posts the click, so the button acts, and the window closes, while this
        // loop runs.
        EXPECT_TRUE (testing_support::runMessageLoopUntil ([] { return findDialogWindow() == nullptr; }, 2000));
        EXPECT_EQ (result, c.expected);
    }
}

TEST_F (WidgetsTest, DialogButtonOutsideADialogWindowDoesNothing)
{
    juce::Component holder;
    TNDialogComponent dialog ("Message", true, false);
    holder.addAndMakeVisible (dialog);
    // The dialog sits in a plain component, so the click finds no dialog window to close and has
    // to leave everything as it was.
    dialog.getOkButton().triggerClick();
    testing_support::runMessageLoopUntil ([] { return false; }, 50);
    EXPECT_TRUE (dialog.isVisible());
}
