// A quit asked for while a dialog is open: the quit key pressed in the dialog, or the main window's
// close button clicked while the dialog blocks it, starts the quit, which closes the dialog and ends.
#include "app/AppCommandManager.h"
#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "app/QuitSequence.h"
#include "ui/AppUndoManager.h"
#include "ui/TonvaraLookAndFeel.h"
#include "ShellFakes.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // The application's Quit command (Ctrl+Q), which only a running application registers.
    class QuitCommand : public juce::ApplicationCommandTarget
    {
    public:
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (juce::StandardApplicationCommandIDs::quit); }
        // The id goes unread because getAllCommands hands out a single one.
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Quit", "Quits the application", "Application", 0);
            info.addDefaultKeypress ('q', juce::ModifierKeys::commandModifier);
        }
        // Does nothing, so the first request that the test counts must come through the callback
        // given to the window.
        bool perform (const InvocationInfo&) override { return false; }
    };

    enum class Dialog { preferences, allInitializeQuestion };
    enum class Way { quitKeyInTheDialog, closeButtonOfTheWindow };

    struct Case
    {
        Dialog dialog;
        Way way;
    };

    // Asks for the manager without creating it, so a null one counts as no open dialog.
    int modalCount()
    {
        auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
        return modal != nullptr ? modal->getNumModalComponents() : 0;
    }

    // Sends a press and then a release to the window's peer, at the target's centre in window
    // coordinates and stamped 20 ms apart. Going through the peer lets JUCE apply its modal
    // blocking, which calling the button directly would skip.
    void click (MainWindow& window, juce::Component& target)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = window.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        auto time = juce::Time::currentTimeMillis();
        for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                    juce::MouseInputSource::defaultPressure, 0.0f, time += 20);
    }

    class QuitFromDialogs : public ::testing::TestWithParam<Case>
    {
    protected:
        void SetUp() override
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&TonvaraLookAndFeel::getInstance());
            getCommandManager().registerAllCommandsForTarget (&quitCommand);
        }

        // Also clears up after a test that an assertion ended early with its dialog open. JUCE
        // finishes the dismissal of a modal component in a later message, so the loop has to run
        // before the desktop can be empty; only then are the shared command manager, undo history
        // and look-and-feel reset for the next test.
        void TearDown() override
        {
            if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
                modal->cancelAllModalComponents();
            testing_support::runMessageLoopUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }, 2000);
            releaseCommandManager();
            getUndoManager().clearUndoHistory();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        QuitCommand quitCommand;
        FakeShellDevice device;
        FakeShellServer server;
    };
}

TEST_P (QuitFromDialogs, StartsTheQuitWhichClosesTheDialogAndEnds)
{
    const auto [dialog, way] = GetParam();
    device.deviceId = tmx4DeviceId; // ALL Initialize is offered on the TMX-4
    QuitSequence::Timing timing;
    timing.disconnectWaitMs = 2000;
    timing.pollIntervalMs = 5;
    int quits = 0;
    // Declared outside the window's block, because the window's callback refers to it and it must
    // outlive the window.
    QuitSequence sequence (device, [&] { ++quits; }, timing);
    {
        MainWindow window ("VORN Tonvara", placeholderServices (device, server), [&] { sequence.request(); });
        auto& content = *window.getMainContent();
        content.perform (juce::ApplicationCommandTarget::InvocationInfo (
            dialog == Dialog::preferences ? MainContentComponent::showPreferences : MainContentComponent::allInitialize));
        // Read without running the message loop, so the command must have made its dialog modal by
        // the time perform returns.
        auto* open = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (open, nullptr) << "the dialog did not open";
        ASSERT_NE (open, &window);

        if (way == Way::quitKeyInTheDialog)
        {
            // Keyboard focus can arrive after the dialog opens, so the key is held back until the
            // relay listens to this dialog.
            ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return window.getQuitRelay().hearsQuitKeys (*open); }))
                << "the dialog never took the keyboard focus";
            ASSERT_NE (open->getPeer(), nullptr);
            // The key goes to the dialog's own peer, not the main window's; true means that
            // something there used it.
            EXPECT_TRUE (open->getPeer()->handleKeyPress (juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0)));
        }
        else
        {
            ASSERT_NE (window.getCloseButton(), nullptr);
            // Makes sure the click meets the blocked case; on an unblocked button it would test
            // only the ordinary close.
            ASSERT_TRUE (window.getCloseButton()->isCurrentlyBlockedByAnotherModalComponent());
            click (window, *window.getCloseButton());
        }
        // No message loop runs between the key or click and this check, so the request must be
        // made within the event itself. The second attempt, counted below, comes once the loop
        // runs.
        EXPECT_EQ (sequence.getAttempts(), 1) << "the quit did not begin";

        EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return quits == 1; }));
        EXPECT_EQ (modalCount(), 0) << "the quit closes the dialog before it ends";
        EXPECT_EQ (sequence.getAttempts(), 2) << "the dialog was closed, and the quit asked again";
        EXPECT_EQ (device.allInitializeCalls, 0) << "a dialog closed by the quit does nothing";
    }
    // The window went at the end of the block above, but a closed dialog may still await its
    // deletion by a message, so the loop runs until nothing is left on the desktop.
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }));
}

INSTANTIATE_TEST_SUITE_P (EachWay, QuitFromDialogs,
                          testing::Values (Case { Dialog::preferences, Way::quitKeyInTheDialog },
                                           Case { Dialog::preferences, Way::closeButtonOfTheWindow },
                                           Case { Dialog::allInitializeQuestion, Way::quitKeyInTheDialog },
                                           Case { Dialog::allInitializeQuestion, Way::closeButtonOfTheWindow }),
                          [] (const testing::TestParamInfo<Case>& param)
                          {
                              // Joins both halves into a unique name of letters only, as
                              // googletest requires; the first case becomes PreferencesQuitKey.
                              return std::string (param.param.dialog == Dialog::preferences ? "Preferences" : "AllInitializeQuestion")
                                     + (param.param.way == Way::quitKeyInTheDialog ? "QuitKey" : "CloseButton");
                          });
