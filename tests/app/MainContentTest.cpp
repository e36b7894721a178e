/*
 * Tests the main content and its window against a fake device and a fake server. A test sets the
 * fake's state or sends a notification, lets the message loop run, and then looks at components,
 * dialogs, pixels or the fake's call counters. Much of the work is asynchronous: tab changes,
 * closing dialogs, device jobs and notifications from other threads, so results are awaited and
 * not read at once. The command manager, undo history, look-and-feel and language are shared by
 * the whole process, so they are put back after use.
 */
#include "app/AppCommandManager.h"
#include "ui/AppUndoManager.h"
#include "ui/AppUtils.h"
#include "ui/LanguageSetting.h"
#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "ui/TNDialogComponent.h"
#include "ui/TonvaraLookAndFeel.h"
#include "link/AppSettings.h"
#include "guisupport/PixelProbe.h"
#include "DialogWindows.h"
#include "ShellFakes.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace
{
    using testing_support::dialogWindows;
    using testing_support::onlyDialog;

    // Waits for an empty desktop, not just for the dialogs to go, so a call made while a main
    // window is open would use up the full two seconds.
    void closeAllDialogs()
    {
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
            modal->cancelAllModalComponents();
        // Dismissed windows are deleted asynchronously; none may outlive the test.
        testing_support::runMessageLoopUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }, 2000);
    }

    // The condition is never true, so the loop runs for the whole time. Used to deliver pending
    // messages, or to give an unwanted effect time to show.
    void settle (int ms = 30) { testing_support::runMessageLoopUntil ([] { return false; }, ms); }

    // An action that succeeds and changes nothing, enough to give the undo manager something to
    // undo.
    struct Counted : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };

    // Builds a content on the two fakes for each test. Tests that need a second content or a whole
    // window first reset this one and release the command manager, in the order that TearDown
    // uses.
    class MainContentTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Set before the content is built, so that its components are laid out and drawn with
            // this look from the start.
            juce::LookAndFeel::setDefaultLookAndFeel (&TonvaraLookAndFeel::getInstance());
            content = std::make_unique<MainContentComponent> (placeholderServices (device, server));
        }

        void TearDown() override
        {
            // Dialogs go first, while the content that opened them still exists; the command
            // manager follows the content that uses it. Clearing the undo history keeps an action
            // of one test from enabling Undo in the next.
            closeAllDialogs();
            content.reset();
            releaseCommandManager();
            getUndoManager().clearUndoHistory();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        void selectTab (int tab)
        {
            content->getNavBar().selectTab (tab);
            settle(); // the change message is asynchronous
        }

        // Asks the content for the command's information anew, so the answer reflects the page and
        // device at this moment. A command is active when the disabled flag is absent.
        bool isActive (juce::CommandID id)
        {
            juce::ApplicationCommandInfo info (id);
            content->getCommandInfo (id, info);
            return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
        }

        // Declared before the content so that they are destroyed after it: the content removes
        // itself from their listeners and stops them when it goes.
        FakeShellDevice device;
        FakeShellServer server;
        std::unique_ptr<MainContentComponent> content;
    };
}

TEST_F (MainContentTest, StartsOnTheEffectPageAndListensToDeviceAndServer)
{
    EXPECT_EQ (content->getWidth(), 1280);
    EXPECT_EQ (content->getHeight(), 700);
    EXPECT_EQ (content->getPage (0).getParentComponent(), content.get());
    // A hidden page is taken out of the content and not just made invisible, so having a parent is
    // the sign of the shown page.
    for (int tab = 1; tab < 4; ++tab)
        EXPECT_EQ (content->getPage (tab).getParentComponent(), nullptr);
    // The navigation bar takes the top 98 pixels and the page the remaining 602 of the 700.
    EXPECT_EQ (content->getPage (0).getBounds(), juce::Rectangle<int> (0, 98, 1280, 602));
    EXPECT_EQ (content->getNavBar().getBounds(), juce::Rectangle<int> (0, 0, 1280, 98));

    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return server.startCalls == 1; }, 2000))
        << "started off the message thread";
    EXPECT_EQ (server.countListeners(), 1);
    EXPECT_EQ (device.countListeners(), 1);

    // Destroying the content must unregister it from both fakes and stop each of them once.
    content.reset();
    EXPECT_EQ (server.countListeners(), 0);
    EXPECT_EQ (device.countListeners(), 0);
    EXPECT_EQ (device.shutdownCalls, 1);
    EXPECT_EQ (server.stopCalls, 1);
}

TEST_F (MainContentTest, AServerThatDoesNotAnswerDoesNotHoldTheWindow)
{
    // The fixture's content goes first, so that the start counted below can be told from its own.
    content.reset();
    releaseCommandManager();

    std::mutex mutex;
    std::condition_variable answered;
    bool answer = false;
    // Holds the server's start until the test lets it go. The flag is tested under the mutex, so a
    // notification sent before the wait begins is not lost.
    server.onStart = [&]
    {
        std::unique_lock lock (mutex);
        answered.wait (lock, [&] { return answer; });
    };

    // The first content's start may or may not have run before it went.
    const int startsBefore = server.startCalls;
    // Were the start made on this thread, the constructor would block here for good, as the answer
    // is given further down.
    content = std::make_unique<MainContentComponent> (placeholderServices (device, server));
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return server.startCalls == startsBefore + 1; }));
    EXPECT_EQ (content->getPage (0).getParentComponent(), content.get()) << "built while the probe runs";

    {
        // The answer must come before the reset below, which waits for the start to end and would
        // otherwise hang.
        const std::lock_guard lock (mutex);
        answer = true;
    }
    answered.notify_all();
    const int stopsBefore = server.stopCalls;
    // Reset here and not left to TearDown: onStart refers to the mutex and flag of this test,
    // which are gone by then.
    content.reset();
    EXPECT_EQ (server.stopCalls, stopsBefore + 1) << "stopped after the start ended";
}

TEST_F (MainContentTest, PageSwitchShowsExactlyOnePageAndEntersOrLeavesTheEditorWhileConnected)
{
    // Disconnected: the editor page shows, nothing is asked of the pedal.
    selectTab (2);
    EXPECT_EQ (content->getPage (2).getParentComponent(), content.get());
    EXPECT_EQ (content->getPage (0).getParentComponent(), nullptr);
    // Enter and leave requests run as device jobs, so the queue has to be empty before a count of
    // zero means anything.
    ASSERT_TRUE (content->waitForDeviceJobs (2000));
    EXPECT_EQ (device.enterEditorCalls + device.leaveEditorCalls, 0);

    // The pedal connects while the editor page is shown: the editor is entered.
    device.state = DeviceState::Connected;
    // The content reads the new state from the device in this call; changing the fake alone tells
    // it nothing.
    content->applyDeviceState();
    ASSERT_TRUE (content->waitForDeviceJobs (2000));
    EXPECT_EQ (device.enterEditorCalls, 1);

    // Effect -> Patch while connected leaves the editor although it was not shown.
    selectTab (0);
    selectTab (1);
    ASSERT_TRUE (content->waitForDeviceJobs (2000));
    // One leave for each switch to another page: from editor to effect, then from effect to patch.
    EXPECT_EQ (device.leaveEditorCalls, 2);
    EXPECT_EQ (content->getPage (1).getParentComponent(), content.get());
    int children = 0;
    for (int tab = 0; tab < 4; ++tab)
        children += content->getPage (tab).getParentComponent() == content.get() ? 1 : 0;
    EXPECT_EQ (children, 1);

    // Selecting the tab that is already selected changes nothing.
    selectTab (1);
    ASSERT_TRUE (content->waitForDeviceJobs (2000));
    EXPECT_EQ (device.leaveEditorCalls, 2);
}

TEST_F (MainContentTest, UndoIsActiveOnlyOnThePatchPageWithSomethingToUndo)
{
    EXPECT_FALSE (isActive (MainContentComponent::undoLastAction));
    getUndoManager().beginNewTransaction();
    // The undo manager takes ownership of the action.
    getUndoManager().perform (new Counted());
    EXPECT_FALSE (isActive (MainContentComponent::undoLastAction)) << "Effect page";

    selectTab (1);
    EXPECT_TRUE (isActive (MainContentComponent::undoLastAction));
    // The history still holds the action, so here it is the page alone that makes Undo inactive.
    for (const auto tab : { 2, 3 })
    {
        selectTab (tab);
        EXPECT_FALSE (isActive (MainContentComponent::undoLastAction)) << tab;
    }
}

TEST_F (MainContentTest, DeviceCommandsNeedATmx4)
{
    // The id is changed without any notification, so the command information has to read it from
    // the device each time.
    for (const auto id : { MainContentComponent::showDeviceSettings, MainContentComponent::allInitialize })
    {
        device.deviceId = 0x6E000500;
        EXPECT_FALSE (isActive (id));
        device.deviceId = tmx4DeviceId;
        EXPECT_TRUE (isActive (id));
    }
    for (const auto id : { MainContentComponent::showAbout, MainContentComponent::showPreferences,
                           MainContentComponent::showManual, MainContentComponent::showUpdateHistory })
        EXPECT_TRUE (isActive (id));

    juce::Array<juce::CommandID> ids;
    content->getAllCommands (ids);
    // Compares the order as well as the numbers, so a command that is added, moved or renumbered
    // shows up here.
    EXPECT_EQ (ids, juce::Array<juce::CommandID> ({ 0x2100, 0x2101, 0x2102, 0x2103, 0x2104, 0x2105, 0x3100 }));
}

TEST_F (MainContentTest, SpinnerSitsBesideTheNoticeWhileLoading)
{
    struct Case { int width, x, y; };
    // The expected x fits a quarter of the width less 180, but not below 0: 1280 gives 140, 1140
    // gives 105, and 700 would give -5 and becomes 0. The y centres the 100 pixels in the height
    // of 700.
    for (const auto c : { Case { 1280, 140, 300 }, Case { 1140, 105, 300 }, Case { 700, 0, 300 } })
    {
        content->setSize (c.width, 700);
        device.state = DeviceState::Loading;
        content->applyDeviceState();
        auto& spinner = content->getLoadingIndicator();
        EXPECT_EQ (spinner.getBounds(), juce::Rectangle<int> (c.x, c.y, 100, 100)) << c.width;
        EXPECT_TRUE (spinner.isVisible());
        EXPECT_EQ (spinner.getParentComponent(), content.get());

        // Once connected, the spinner must leave the content and stop turning, not merely be
        // covered by the page.
        device.state = DeviceState::Connected;
        content->applyDeviceState();
        EXPECT_EQ (spinner.getParentComponent(), nullptr);
        EXPECT_FALSE (spinner.isSpinning());
    }
}

TEST_F (MainContentTest, PagesShowTheDeviceStateNoticeUntilConnected)
{
    const juce::Colour pageBackground (26, 30, 36);
    auto& page = content->getPage (0);
    const auto cy = page.getHeight() / 2;

    // No applyDeviceState follows, here or below, so the page has to read the state while it
    // paints.
    device.state = DeviceState::Offline;
    auto snapshot = page.createComponentSnapshot (page.getLocalBounds());
    // The search begins at column 380, left of the notice, and finds the first column that is not
    // background. The range of 400 to 406 leaves room for the blank edge of the first letter.
    const auto first = pixels::firstDifferingColumn (snapshot, { 380, cy - 40, 900, 60 }, pageBackground);
    EXPECT_GE (first, 400);
    EXPECT_LE (first, 406);
    EXPECT_TRUE (pixels::anyDiffers (snapshot, { 280, cy - 50, 99, 99 }, pageBackground)) << "pedal picture";

    device.state = DeviceState::Connected;
    snapshot = page.createComponentSnapshot (page.getLocalBounds());
    EXPECT_FALSE (pixels::anyDiffers (snapshot, { 280, cy - 50, 99, 99 }, pageBackground));
}

TEST_F (MainContentTest, UpdateReportHeightFollowsTheNumberOfEntries)
{
    const auto updates = [] (int n)
    {
        std::vector<EffectUpdate> list;
        for (int i = 0; i < n; ++i)
            list.push_back ({ "FX" + std::to_string (i), "1.00", "1.01" });
        return list;
    };

    struct Case { int entries, height; };
    // From 3 to 10 entries the height grows by 40 an entry: 3 * 40 + 44 = 164 and 10 * 40 + 44 =
    // 444. One entry would give 84 and is raised to the minimum of 124. With 11 the list is
    // replaced by a single line, so the height drops back to 124.
    for (const auto c : { Case { 0, 124 }, Case { 1, 124 }, Case { 3, 164 }, Case { 10, 444 }, Case { 11, 124 } })
    {
        SCOPED_TRACE (c.entries);
        const auto report = MainContentComponent::makeUpdateReport (updates (c.entries));
        EXPECT_EQ (report.height, c.height);

        content->effectsUpdated (updates (c.entries));
        // The call comes from the message thread, so the dialog is there at once, without running
        // the loop.
        auto* dialog = onlyDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getHeight(), c.height);
        EXPECT_EQ (dialog->getWidth(), 352);
        EXPECT_EQ (dialog->getMessage(), report.text);
        EXPECT_EQ (dialogWindows().front()->getName(), "Updated Effects");

        // The OK button at the bottom of the frame, centred; message lines from the top.
        const juce::Colour background (28, 32, 38);
        const auto snapshot = dialog->createComponentSnapshot (dialog->getLocalBounds());
        // Centred: (352 - 44) / 2 = 154. The button is 26 high and starts 42 above the bottom,
        // which leaves 16 pixels below it, enough for the empty margin of 14 checked further down.
        EXPECT_EQ (dialog->getOkButton().getBounds(), juce::Rectangle<int> (154, c.height - 42, 44, 26));
        EXPECT_TRUE (pixels::anyDiffers (snapshot, { 164, c.height - 34, 24, 14 }, background)) << "OK caption";
        EXPECT_TRUE (pixels::anyDiffers (snapshot, { 8, 32, 336, 18 }, background)) << "first line";
        EXPECT_FALSE (pixels::anyDiffers (snapshot, { 0, c.height - 14, 352, 14 }, background, 2)) << "bottom margin";
        // Needed before the next round, because onlyDialog gives null when two dialogs are open.
        closeAllDialogs();
    }

    // Above ten entries the text gives just the count; up to ten, each entry has its own line
    // followed by an empty one.
    EXPECT_EQ (MainContentComponent::makeUpdateReport (updates (11)).text, "11 Effects were successfully updated.");
    EXPECT_EQ (MainContentComponent::makeUpdateReport ({ { "Comp", "1.00", "1.10" } }).text, "Comp: version 1.00 to 1.10\n\n");
}

TEST_F (MainContentTest, UpdateReportClosesTheUpdatingDialog)
{
    device.state = DeviceState::UpgradingFx;
    content->applyDeviceState();
    auto* updating = onlyDialog();
    ASSERT_NE (updating, nullptr);
    EXPECT_EQ (updating->getMessage(), "Updating Effects...");
    // Without an OK button the user cannot confirm this dialog away; the report has to replace it.
    EXPECT_FALSE (updating->getOkButton().isVisible());

    content->effectsUpdated ({ { "Comp", "1.00", "1.10" } });
    // The old dialog may close a little after the new one opens, so the test waits for one to
    // remain. The message then proves that it is the report which stayed.
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([] { return dialogWindows().size() == 1; }, 2000));
    auto* report = onlyDialog();
    ASSERT_NE (report, nullptr);
    EXPECT_EQ (report->getMessage(), "Comp: version 1.00 to 1.10\n\n");
}

TEST_F (MainContentTest, DisconnectClosesOpenDialogs)
{
    content->showAlert ("Something", "Title", 124);
    ASSERT_EQ (dialogWindows().size(), 1u);
    device.state = DeviceState::Disconnected;
    content->applyDeviceState();
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([] { return dialogWindows().empty(); }, 2000));
}

TEST_F (MainContentTest, TooManyFilesIsReportedOtherCodesAreNot)
{
    // Of the codes tried here, 0 is the one that opens a notice. The two others go first, so that
    // the desktop is still empty when they are checked.
    content->fileSystemError (-4);
    content->fileSystemError (1);
    EXPECT_TRUE (dialogWindows().empty());
    content->fileSystemError (0);
    auto* dialog = onlyDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getMessage(), "The number of files in device has exceeded the maximum limit.");
    EXPECT_EQ (dialogWindows().front()->getName(), "Error");
}

TEST_F (MainContentTest, NotificationsFromWorkersRunOnTheMessageThread)
{
    // Set before the worker starts, so the two threads do not touch the state at the same time.
    device.state = DeviceState::Loading;
    std::atomic<bool> done { false };
    std::thread worker ([&]
                        {
                            device.listeners.call ([] (TonvaraDeviceDelegate*& l) { l->deviceStateChanged(); });
                            device.listeners.call ([] (TonvaraDeviceDelegate*& l) { l->effectsUpdated ({ { "A", "1", "2" } }); });
                            server.listeners.call ([] (ConnectionListener*& l) { l->serverInfoReceived(); });
                            done = true;
                        });
    // The notifications are posted: the worker goes on at once, the message thread does the work.
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return done.load(); }, 5000));
    worker.join();
    // The spinner comes from the state change and the dialog from the update report, so both
    // notifications have arrived.
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&]
                                                       {
                                                           return content->getLoadingIndicator().getParentComponent() == content.get()
                                                                  && onlyDialog() != nullptr;
                                                       }));
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return device.initializeCalls == 1; }))
        << "the server information starts the device connection";
}

TEST_F (MainContentTest, NoNotificationReachesAContentThatIsGone)
{
    // The device keeps notifying from another thread while the content is destroyed; ASan would
    // see a call into the destroyed content.
    std::atomic<bool> stop { false };
    std::atomic<int> broadcasts { 0 };
    // Nothing between here and the join may leave the test early: destroying a thread that can
    // still be joined ends the whole process. That is why the checks wait until after it.
    std::thread notifier ([&]
                          {
                              while (! stop)
                              {
                                  device.listeners.call ([] (TonvaraDeviceDelegate*& l) { l->deviceStateChanged(); });
                                  // An alert opens a window: one now and then, or the message thread does nothing else.
                                  if (broadcasts % 20 == 0)
                                      device.listeners.call ([] (TonvaraDeviceDelegate*& l) { l->fileSystemError (0); });
                                  server.listeners.call ([] (ConnectionListener*& l) { l->serverInfoReceived(); });
                                  ++broadcasts;
                                  // Posting never waits: the notifier keeps a pedal's pace.
                                  std::this_thread::sleep_for (std::chrono::milliseconds (1));
                              }
                          });
    // Lets a few rounds pass, so that the content is destroyed amid traffic, with messages
    // possibly still in the queue.
    testing_support::runMessageLoopUntil ([&] { return broadcasts > 5; }, 2000);
    content.reset();
    // Read after the destruction, so calls made while the content lived are not held against it.
    const auto initializeCalls = device.initializeCalls.load();
    const auto after = broadcasts.load();
    // Keeps delivering messages for more than five further rounds; one that was posted earlier and
    // still reached the old content would show now.
    testing_support::runMessageLoopUntil ([&] { return broadcasts > after + 5; }, 2000);
    stop = true;
    notifier.join();

    EXPECT_EQ (device.initializeCalls, initializeCalls) << "nothing after the content left";
    // A dialog opened before the content went may still be there. It is closed first, so that one
    // found after settling must have come late.
    closeAllDialogs();
    settle();
    EXPECT_TRUE (dialogWindows().empty());
}

namespace
{
    // The ids of the menu's own items in their order. The iterator does not descend into submenus,
    // and separators are left out as they carry no command.
    std::vector<int> commandIds (const juce::PopupMenu& menu)
    {
        std::vector<int> ids;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                ids.push_back (it.getItem().itemID);
        return ids;
    }
}

TEST_F (MainContentTest, WindowMenusOfferTheirCommands)
{
    // The window builds a content of its own on the same fakes, so the fixture's must be gone
    // first.
    content.reset();
    releaseCommandManager();
    // The fixture's content has already shut the device down once, hence the comparison with a
    // count taken here.
    const int shutdownsBefore = device.shutdownCalls;
    {
        MainWindow window ("VORN Tonvara", placeholderServices (device, server));
        EXPECT_EQ (window.getMenuBarNames(), juce::StringArray ({ "Edit", "Help" }));
        EXPECT_FALSE (window.isUsingNativeTitleBar());
        EXPECT_TRUE (window.isVisible());
        ASSERT_NE (window.getMainContent(), nullptr);
        EXPECT_EQ (window.getMainContent()->getBounds().getWidth(), 1280);
        EXPECT_EQ (window.getMainContent()->getBounds().getHeight(), 700);
        EXPECT_EQ (window.getMainContent()->owner, &window);
        EXPECT_NE (window.getMenuBarComponent(), nullptr) << "the menu bar is inside the window";

        device.deviceId = 0x6E000500;
        // The menu is built on request, so the device id set just before decides what it offers.
        // For another device the two commands are missing, not greyed out.
        const auto edit = commandIds (window.getMenuForIndex (0, "Edit"));
        EXPECT_EQ (edit.front(), MainContentComponent::undoLastAction);
        EXPECT_EQ (std::count (edit.begin(), edit.end(), MainContentComponent::showDeviceSettings), 0);
        EXPECT_EQ (std::count (edit.begin(), edit.end(), MainContentComponent::allInitialize), 0);
        EXPECT_EQ (std::count (edit.begin(), edit.end(), MainContentComponent::showPreferences), 1);

        device.deviceId = tmx4DeviceId;
        const auto tmx4 = commandIds (window.getMenuForIndex (0, "Edit"));
        EXPECT_EQ (std::vector<int> (tmx4.begin(), tmx4.begin() + 3),
                   (std::vector<int> { MainContentComponent::undoLastAction, MainContentComponent::showDeviceSettings,
                                       MainContentComponent::allInitialize }));

        EXPECT_EQ (commandIds (window.getMenuForIndex (1, "Help")),
                   (std::vector<int> { MainContentComponent::showManual, MainContentComponent::showUpdateHistory,
                                       MainContentComponent::showAbout }));
        // There are two menus, so index 2 lies past the end and must give an empty one.
        EXPECT_TRUE (commandIds (window.getMenuForIndex (2, "")).empty());

        // The look of the window: its own title bar, drawn by the look-and-feel.
        const auto snapshot = window.createComponentSnapshot (window.getLocalBounds());
        EXPECT_TRUE (pixels::near (snapshot.getPixelAt (40, 10), juce::Colour (54, 66, 80), 4));
    }
    EXPECT_EQ (device.shutdownCalls, shutdownsBefore + 1) << "the window's content stops the device";
}

TEST_F (MainContentTest, UpdateHistoryAndManualOpenTheirDocuments)
{
    std::vector<juce::String> opened;
    // Records the target in place of opening it, so no viewer starts and the order of the requests
    // can be checked.
    content->setDocumentOpener ([&] (const juce::String& target) { opened.push_back (target); });

    juce::ApplicationCommandTarget::InvocationInfo history (MainContentComponent::showUpdateHistory);
    EXPECT_TRUE (content->perform (history));
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_TRUE (opened.back().endsWith ("KFXM/EffectUpateHistory/Effect_Update_History_EN.pdf")) << opened.back();

    // The documents follow the run's language; a choice stored meanwhile waits for the next start.
    getAppSettings()->getUserSettings()->setValue ("language", "ja");
    EXPECT_TRUE (content->perform (history));
    EXPECT_TRUE (opened.back().endsWith ("EffectUpateHistory/Effect_Update_History_EN.pdf"));
    setRunLanguage ("ja");
    EXPECT_TRUE (content->perform (history));
    EXPECT_TRUE (opened.back().endsWith ("EffectUpateHistory/Effect_Update_History_JP.pdf"));
    // Both the run's language and the stored setting outlast this test, so they are set back for
    // the tests that follow.
    setRunLanguage ("en");
    getAppSettings()->getUserSettings()->setValue ("language", "en");

    // The Manual command opens the reference guide of the language among the resources.
    juce::ApplicationCommandTarget::InvocationInfo manual (MainContentComponent::showManual);
    EXPECT_TRUE (content->perform (manual));
    // Three requests for the update history and one for the manual.
    ASSERT_EQ (opened.size(), 4u);
    const juce::File english (juce::String::fromUTF8 (AppUtils::GetReferenceGuidePath ("en").c_str()));
    EXPECT_EQ (opened.back(), english.getFullPathName());
    EXPECT_TRUE (english.existsAsFile());
    setRunLanguage ("ja");
    EXPECT_TRUE (content->perform (manual));
    EXPECT_EQ (opened.back(), juce::String::fromUTF8 (AppUtils::GetReferenceGuidePath ("ja").c_str()));
    EXPECT_TRUE (juce::File (opened.back()).existsAsFile());
    setRunLanguage ("en");

    // Without its guide the command does nothing.
    const auto setAside = english.getSiblingFile ("set-aside.pdf");
    ASSERT_TRUE (english.moveFileTo (setAside));
    // The command counts as handled even though there is nothing to open, so perform still returns
    // true.
    EXPECT_TRUE (content->perform (manual));
    // Moved back before the count is checked, since the guide is a shared resource that later
    // tests need. The count of 5 is three histories and two manuals, so the request without a
    // guide added nothing.
    EXPECT_TRUE (setAside.moveFileTo (english));
    EXPECT_EQ (opened.size(), 5u);

    juce::ApplicationCommandTarget::InvocationInfo unknown (0x1234);
    EXPECT_FALSE (content->perform (unknown));
}

TEST_F (MainContentTest, AllInitializeAsksFirstAndStartsOnlyOnOk)
{
    device.deviceId = tmx4DeviceId;
    juce::ApplicationCommandTarget::InvocationInfo invocation (MainContentComponent::allInitialize);

    // Cancel comes first, so the count must stay 0 in that round and become 1 in the second.
    for (const auto ok : { false, true })
    {
        // Were perform to wait for the answer, the test could not reach the lines that give it.
        EXPECT_TRUE (content->perform (invocation)) << "returns at once";
        auto* modal = juce::ModalComponentManager::getInstance();
        ASSERT_EQ (modal->getNumModalComponents(), 1);
        auto* box = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0));
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "ALL Initialize?");
        // Plays the user's choice: 1 for OK, 0 for Cancel. The result is delivered through the
        // message loop, hence the settling before the count is read.
        box->exitModalState (ok ? 1 : 0);
        settle();
        EXPECT_EQ (device.allInitializeCalls, ok ? 1 : 0);
    }
}

TEST_F (MainContentTest, ARefusedAllInitializeTellsTheUserWhy)
{
    device.deviceId = tmx4DeviceId;
    juce::ApplicationCommandTarget::InvocationInfo invocation (MainContentComponent::allInitialize);
    const std::pair<DeviceJobStart, juce::String> cases[] = {
        { DeviceJobStart::notConnected, "ALL Initialize did not start: no device is connected." },
        { DeviceJobStart::busy, "ALL Initialize did not start: another operation is running on the device. Please try again when it has finished." },
    };
    for (const auto& [answer, text] : cases)
    {
        // What the fake device returns when it is asked to start; the content turns it into the
        // text for the user.
        device.allInitializeAnswer = answer;
        ASSERT_TRUE (content->perform (invocation));
        auto* box = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        ASSERT_NE (box, nullptr);
        box->exitModalState (1);
        ASSERT_TRUE (testing_support::runMessageLoopUntil ([] { return onlyDialog() != nullptr; })) << text;
        EXPECT_EQ (onlyDialog()->getMessage(), text);
        EXPECT_EQ (dialogWindows().front()->getName(), "ALL Initialize");
        EXPECT_TRUE (onlyDialog()->getOkButton().isVisible());
        // The notice has nothing to decide, so it offers OK without Cancel.
        EXPECT_FALSE (onlyDialog()->getCancelButton().isVisible());
        onlyDialog()->getOkButton().triggerClick();
        // The click works asynchronously; the dialog must be gone before the next case looks for
        // its own.
        ASSERT_TRUE (testing_support::runMessageLoopUntil ([] { return dialogWindows().empty(); }));
    }

    device.allInitializeAnswer = DeviceJobStart::started;
    ASSERT_TRUE (content->perform (invocation));
    juce::ModalComponentManager::getInstance()->getModalComponent (0)->exitModalState (1);
    // There is no event to wait for when nothing should appear, so the loop runs for a fixed time.
    settle (100);
    EXPECT_TRUE (dialogWindows().empty()) << "no notice when the reset started";
    // Two refused requests and one that started: the fake counts the attempts, not the successes.
    EXPECT_EQ (device.allInitializeCalls, 3);

    // The reset was queued; when its turn came, the effect list was being changed.
    ASSERT_TRUE (device.allInitializeRefused != nullptr);
    // The content handed the device a callback for a refusal that comes later. It is called from
    // another thread here, so it has to pass the notice on to the message thread; the join returns
    // before the loop has run.
    std::thread job ([refused = device.allInitializeRefused] { refused (DeviceJobStart::busy); });
    job.join();
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([] { return onlyDialog() != nullptr; }));
    // A late refusal must read exactly like one that was given at once.
    EXPECT_EQ (onlyDialog()->getMessage(), cases[1].second);
    EXPECT_EQ (dialogWindows().front()->getName(), "ALL Initialize");
    // This last click is not awaited; TearDown closes whatever is still open.
    onlyDialog()->getOkButton().triggerClick();
}
