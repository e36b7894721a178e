/*
 * Checks that elideMiddle shortens a name in its middle, keeping the start and the telling end,
 * and that the result fits the given width when measured with the same font.
 */
#include "library/MiddleElidedText.h"
#include "ui/AppFonts.h"

#include <gtest/gtest.h>

namespace
{
    // About the room a group's name has in the Patch Pool at its narrowest.
    constexpr float poolRowRoom = 220.0f;

    TEST (MiddleElidedText, KeepsTheEndThatTellsBackupsApart)
    {
        const auto font = getAppFont (juce::Font::bold, 18.0f);
        const juce::String first ("Backup_VORN R8_20240102_13_45"), second ("Backup_VORN R8_20240102_13_46");
        ASSERT_GT (font.getStringWidthFloat (first), poolRowRoom) << "the name must be too long for the row";

        const auto shown = elideMiddle (first, font, poolRowRoom);
        EXPECT_TRUE (shown.startsWith ("Back")) << shown;
        EXPECT_TRUE (shown.contains ("...") && shown.endsWith ("20240102_13_45")) << shown;
        EXPECT_LE (font.getStringWidthFloat (shown), poolRowRoom);
        // The names differ in their last digit alone, 5 against 6, so a cut at the end would make
        // both rows read the same.
        EXPECT_NE (shown, elideMiddle (second, font, poolRowRoom));
    }

    TEST (MiddleElidedText, LeavesWhatFitsAndNeverOverflows)
    {
        const auto font = getAppFont (juce::Font::bold, 18.0f);
        const juce::String name ("New Patch Group 12");
        // The limit is inclusive: a width equal to the name's own leaves the name untouched.
        EXPECT_EQ (elideMiddle (name, font, font.getStringWidthFloat (name)), name);
        for (const float width : { 60.0f, 20.0f, 1.0f })
            EXPECT_LE (font.getStringWidthFloat (elideMiddle (name, font, width)), width) << width;
        EXPECT_EQ (elideMiddle ({}, font, 0.0f), juce::String());
    }
}
