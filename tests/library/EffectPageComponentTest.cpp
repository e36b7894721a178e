/*
 * Checks the Effect page as a whole: the used-memory gauge with its label, bar and share
 * arithmetic, and how the page divides its area. The gauge tests build a PageRig, some with a hook
 * that sets the pedal's total file space, then connect and read the label or sample pixels from a
 * snapshot. The hook runs before the connection, because the gauge gets its figures when the pedal
 * connects and again after an effect job.
 */
#include "EffectPageRig.h"

#include "library/EffectPageColours.h"

namespace
{
    using namespace effect_page_tests;

    // A total space for which the pedal's files take a quarter, rounded so that the share is at
    // least 0.75.
    void useThreeQuarters (ConnectRig& rig)
    {
        // The subtraction takes 1u << 20 as the total before the change, which leaves the used
        // space. If 301 were used, the integer division would give 401, and 301 / 401 is just
        // above 0.75; rounding the total up to 402 would fall below and show 74%.
        const auto used = (1u << 20) - rig.pedal.files.getFreeSpace();
        rig.pedal.files.setTotalSpace (used * 4 / 3);
    }
}

TEST (EffectPageComponent, TheGaugeShowsTheUsedShareOfTheFileMemory)
{
    PageRig page (withOffered(), useThreeQuarters);
    auto& label = page.page->getUsedMemoryLabel();
    EXPECT_EQ (label.getText(), "Used Memory 0%") << "not connected yet";

    ASSERT_TRUE (page.connect()) << page.rig.model->getLastError();
    EXPECT_EQ (label.getText(), "Used Memory 75%");

    // The bar below the label: 90 pixels used, 30 free.
    const auto image = page.snapshot (*page.page);
    const auto x = label.getX();
    // Seven pixels below the label lies inside the bar. The samples at x + 89 and x + 90 sit on
    // either side of the border between used and free, and x + 120 is the first pixel past the
    // bar.
    const auto y = label.getBottom() + 4 + 3;
    EXPECT_TRUE (pixels::near (image.getPixelAt (x, y), EffectPageColours::gaugeUsed, 2));
    EXPECT_TRUE (pixels::near (image.getPixelAt (x + 89, y), EffectPageColours::gaugeUsed, 2));
    EXPECT_TRUE (pixels::near (image.getPixelAt (x + 90, y), EffectPageColours::gaugeFree, 2));
    EXPECT_TRUE (pixels::near (image.getPixelAt (x + 119, y), EffectPageColours::gaugeFree, 2));
    EXPECT_TRUE (pixels::near (image.getPixelAt (x + 120, y), juce::Colour (26, 30, 36), 2));
}

TEST (EffectPageComponent, TheSharesEdgesAreClampedAndNoTotalShowsNothing)
{
    const auto figures = [] (uint32_t total, uint32_t free)
    {
        FsInfo info;
        info.totalSpace = total;
        info.freeSpace = free;
        return info;
    };
    EXPECT_EQ (EffectPageComponent::usedShare (figures (1000, 250), true), 0.75f);
    EXPECT_EQ (EffectPageComponent::usedShare (figures (1000, 250), false), 0.0f);
    // Without a total there is no share to speak of, so the result is nullopt and not 0, which
    // would read as an empty memory.
    EXPECT_EQ (EffectPageComponent::usedShare (figures (0, 0), true), std::nullopt);
    EXPECT_EQ (EffectPageComponent::usedShare (figures (0, 500), true), std::nullopt);
    // In unsigned arithmetic 1000 - 4000 would wrap to a huge number, so this case has to be
    // clamped to 0.
    EXPECT_EQ (EffectPageComponent::usedShare (figures (1000, 4000), true), 0.0f) << "more free than total";
    EXPECT_EQ (EffectPageComponent::usedShare (figures (1000, 0), true), 1.0f);
}

TEST (EffectPageComponent, APedalReportingNoTotalShowsNoGauge)
{
    PageRig page (withOffered(), [] (ConnectRig& rig) { rig.pedal.files.setTotalSpace (0); });
    ASSERT_TRUE (page.connect()) << page.rig.model->getLastError();
    EXPECT_FALSE (page.page->getUsedMemoryLabel().isVisible());
    const auto image = page.snapshot (*page.page);
    const auto& label = page.page->getUsedMemoryLabel();
    // The 120 by 30 box covers the places of both the label and the bar, and each pixel in it must
    // match the page's background.
    EXPECT_FALSE (pixels::anyDiffers (image, { label.getX(), label.getY(), 120, 30 }, juce::Colour (26, 30, 36), 2));
}

TEST (EffectPageComponent, TheTableResizerAndPoolFillThePageAboveTheGauge)
{
    PageRig page;
    page.page->setTopLeftPosition (30, 98); // where the main window puts it: the layout uses its own bounds
    const auto& list = page.list();
    const auto& pool = page.pool();
    const auto& bar = page.page->getResizerBar();
    // Side by side from the page's left edge, 40 pixels left below them.
    EXPECT_EQ (list.getBounds().withWidth (0), juce::Rectangle<int> (0, 0, 0, 600));
    // The page is 1100 by 640, which leaves a height of 600 above the gauge. The split between
    // table and pool is not fixed here: each part is placed from its neighbour's edge, and the
    // widths are only held to limits.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (list.getRight(), 0, 4, 600));
    EXPECT_EQ (pool.getBounds(), juce::Rectangle<int> (bar.getRight(), 0, 1100 - bar.getRight(), 600));
    EXPECT_GE (pool.getWidth(), 256);
    EXPECT_LE (pool.getWidth(), 360);
    EXPECT_GE (list.getWidth(), 550);
    EXPECT_EQ (page.page->getUsedMemoryLabel().getBounds(), juce::Rectangle<int> (950, 608, 120, 13));
    // The tree ends at 48 + 360 = 408, and after a gap of 4 the info pane runs from 412 to 600,
    // the pool's full height.
    EXPECT_EQ (page.pool().getTree().getBounds(), juce::Rectangle<int> (8, 48, pool.getWidth() - 8, 360));
    EXPECT_EQ (page.pool().getInfo().getBounds(), juce::Rectangle<int> (0, 412, pool.getWidth(), 188));
}

TEST (EffectPageComponent, AnEffectJobRefreshesTheGauge)
{
    PageRig page (withOffered(), useThreeQuarters);
    ASSERT_TRUE (page.connect()) << page.rig.model->getLastError();
    // Removing a module changes the pedal's free space. The test only asks that the text moves
    // away from 75%, without fixing the new figure.
    page.rig.model->UninstallEffect (0x01000010);
    ASSERT_TRUE (page.afterJobs ([&] { return page.page->getUsedMemoryLabel().getText() != "Used Memory 75%"; }));
}
