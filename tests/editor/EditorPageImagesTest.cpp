/*
 * Checks the pictures of the editor page's header: the panel's size and two of its colours, the
 * size of each button in four states, and that the save button looks different while changes are
 * unsaved.
 */
#include "editor/EditorPageImages.h"

#include <gtest/gtest.h>

TEST (EditorPageImages, EveryPictureHasItsPixelSizeAndTheSaveVariantDiffers)
{
    using B = EditorPageImages::Button;
    using S = EditorPageImages::State;
    EXPECT_EQ (EditorPageImages::headerPanel().getBounds(), juce::Rectangle<int> (0, 0, 1656, 168));
    const auto panel = EditorPageImages::headerPanel();
    EXPECT_EQ (panel.getPixelAt (10, 10).getRed(), 54) << "the panel colour";
    EXPECT_EQ (panel.getPixelAt (900, 80).getRed(), 223) << "the window behind the strip";

    const std::pair<B, juce::Rectangle<int>> sizes[] {
        { B::add, { 82, 68 } },    { B::remove, { 68, 68 } }, { B::clip, { 68, 68 } },    { B::save, { 68, 68 } },
        { B::saveUnsaved, { 68, 68 } }, { B::tap, { 68, 68 } }, { B::tuner, { 68, 68 } }, { B::fullSize, { 48, 48 } },
    };
    // The state must not change the size, so each button is compared with one entry for all four
    // states.
    for (const auto& [button, size] : sizes)
        for (const auto state : { S::normal, S::over, S::down, S::disabled })
            EXPECT_EQ (EditorPageImages::get (button, state).getBounds(), size) << int (button) << " " << int (state);

    const auto saved = EditorPageImages::get (B::save, S::normal);
    const auto unsaved = EditorPageImages::get (B::saveUnsaved, S::normal);
    bool differs = false;
    // Stops at the first differing pixel. The bounds are the 68 x 68 that both pictures are
    // checked for above.
    for (int y = 0; y < 68 && ! differs; ++y)
        for (int x = 0; x < 68 && ! differs; ++x)
            differs = saved.getPixelAt (x, y) != unsaved.getPixelAt (x, y);
    EXPECT_TRUE (differs);
}
