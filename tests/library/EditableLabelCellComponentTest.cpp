#include "PatchListRig.h"

#include "library/EditableLabelCellComponent.h"
#include "guisupport/PixelProbe.h"
#include "guisupport/WindowOnScreen.h"
#include "ui/AppUndoManager.h"
#include "ui/TonvaraLookAndFeel.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
    using testing_support::PatchListRig;
    using testing_support::runMessageLoopUntil;

    constexpr int shownRows = 4;

    // A list of many patches that shows a few rows at a time, so that scrolling hands its row
    // components to other rows.
    class CellEditTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            getUndoManager().clearUndoHistory();
            ASSERT_TRUE (rig.connected);
            rig.list->setSize (720, PatchListComponent::headerHeight + PatchListComponent::rowHeightPixels * shownRows);
            rig.list->refreshRows();
            ASSERT_EQ (rig.list->getNumRows(), 40);
            // Editors take the keyboard focus, which only a component on the screen can have.
            onScreen.emplace (*rig.list);
        }

        void TearDown() override { getUndoManager().clearUndoHistory(); }

        EditableLabelCellComponent* cell (int columnId, int row)
        {
            return dynamic_cast<EditableLabelCellComponent*> (rig.list->getCellComponent (columnId, row));
        }

        void scrollTo (int firstRow)
        {
            rig.list->getViewport()->setViewPosition (0, firstRow * PatchListComponent::rowHeightPixels);
        }

        PatchListRig rig { 40 };
        std::optional<testing_support::WindowOnScreen> onScreen;
    };

    TEST_F (CellEditTest, AnEditCommitsToThePatchItBeganOnWhenTheListScrollsAway)
    {
        juce::Component::SafePointer<EditableLabelCellComponent> edited (cell (PatchListComponent::nameColumn, 0));
        ASSERT_NE (edited, nullptr);
        edited->showEditor();
        ASSERT_NE (edited->getCurrentTextEditor(), nullptr);
        edited->getCurrentTextEditor()->setText ("Typed", false);

        // The wheel over the editor scrolls the list; its row components now show other rows.
        scrollTo (12);
        ASSERT_EQ (rig.list->getCellComponent (PatchListComponent::nameColumn, 0), nullptr);

        // Whatever is still open is committed, as a click elsewhere would.
        if (edited != nullptr && edited->isBeingEdited())
            edited->hideEditor (false);

        ASSERT_TRUE (runMessageLoopUntil ([this] { return rig.tableNames()[0] == "Typed"; }));
        ASSERT_TRUE (rig.waitForJobs());
        ASSERT_TRUE (runMessageLoopUntil ([this] { return rig.pedalName (0) == "Typed"; }));
        const auto names = rig.tableNames();
        for (size_t i = 1; i < names.size(); ++i)
            EXPECT_EQ (names[i], "P" + std::to_string (i)) << i;

        // The cells now shown carry their own rows' names.
        for (int row = 12; row < 12 + shownRows; ++row)
        {
            auto* shown = cell (PatchListComponent::nameColumn, row);
            ASSERT_NE (shown, nullptr) << row;
            EXPECT_EQ (shown->getText(), "P" + juce::String (row));
        }
    }

    TEST_F (CellEditTest, AnEditStaysOpenWhileItsRowIsOnlyRefreshed)
    {
        auto* edited = cell (PatchListComponent::commentColumn, 1);
        ASSERT_NE (edited, nullptr);
        edited->showEditor();
        edited->getCurrentTextEditor()->setText ("half typed", false);
        rig.list->refreshRows();
        ASSERT_EQ (cell (PatchListComponent::commentColumn, 1), edited);
        ASSERT_TRUE (edited->isBeingEdited());
        EXPECT_EQ (edited->getCurrentTextEditor()->getText(), "half typed");
        edited->hideEditor (true);
    }

    // The strongest difference in brightness between a pixel of the area and the colour.
    float strongestContrast (const juce::Image& image, juce::Rectangle<int> area, juce::Colour against)
    {
        float strongest = 0.0f;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                strongest = juce::jmax (strongest, std::abs (image.getPixelAt (x, y).getPerceivedBrightness()
                                                             - against.getPerceivedBrightness()));
        return strongest;
    }

    TEST_F (CellEditTest, TypedTextStandsOutFromTheEditorsBox)
    {
        // In the application's look and in the toolkit's own: the editors carry their own colours.
        for (auto* look : { static_cast<juce::LookAndFeel*> (&TonvaraLookAndFeel::getInstance()), static_cast<juce::LookAndFeel*> (nullptr) })
        {
            juce::LookAndFeel::setDefaultLookAndFeel (look);
            for (const auto columnId : { PatchListComponent::nameColumn, PatchListComponent::commentColumn })
            {
                auto* edited = cell (columnId, 0);
                ASSERT_NE (edited, nullptr);
                edited->showEditor();
                auto* editor = edited->getCurrentTextEditor();
                ASSERT_NE (editor, nullptr);
                editor->insertTextAtCaret ("WWWW"); // replaces the selected old text, as typing does

                const auto image = rig.list->createComponentSnapshot (rig.list->getLocalBounds());
                const auto box = rig.list->getLocalArea (editor, editor->getLocalBounds());
                const auto typed = rig.list->getLocalArea (editor, editor->getTextBounds ({ 0, 4 }).getBounds());
                ASSERT_FALSE (typed.isEmpty());
                // The box's own colour, from a place inside its outline where no text is.
                const juce::Point<int> empty (box.getRight() - 6, box.getBottom() - 6);
                ASSERT_FALSE (typed.contains (empty));
                const auto background = image.getPixelAt (empty.x, empty.y);
                EXPECT_GT (strongestContrast (image, typed, background), 0.5f)
                    << "column " << columnId << (look != nullptr ? " in the application's look" : " in the toolkit's look");

                edited->hideEditor (true);
            }
        }
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}
