/*
 * Drives the navigation bar's emulation menu against a simulated pedal, from building the menu to
 * the model change the pedal receives. A test connects, takes the map of menu item to model id
 * from buildEmulationMenu, and hands an item with that map to chooseEmulation, as a click would.
 * The outcome is read in three places: the pedal's send count, the device's emulatedModel and the
 * notice dialog. The map is a snapshot, so several tests alter the server list, the job queue or
 * the connection between building and choosing.
 */
#include "app/NavBarComponent.h"
#include "app/ShellServices.h"
#include "link/Constants.h"
#include "sim/ServerListJson.h"
#include "support/ContentRig.h"
#include "support/MessageLoop.h"
#include "support/TestWaits.h"
#include "DialogWindows.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    using testing_support::ContentRig;
    using testing_support::waitUntil;

    // The shell's navigation bar on a simulated pedal, each emulated model's picture in the cache.
    struct ShellBarRig
    {
        explicit ShellBarRig (SimulatedPedal::Model model) : rig (model)
        {
            // The bar is built on references into rig, so rig has to exist first and outlive it.
            bar = makeNavBar (*rig.device, *rig.server);
            bar->setSize (1280, 98);
            juce::Image picture (juce::Image::RGB, 8, 8, true);
            juce::MemoryOutputStream png;
            juce::PNGImageFormat().writeImageToStream (picture, png);
            // One small PNG serves as the picture of each model, saved under the model's file
            // stem. The test of the menu in NavBarTest.cpp shows that a model without a cached
            // picture gets no item, so this loop is what makes all of them selectable.
            for (const auto& offered : rig.content.emulations) // as ContentRig lists them
                rig.server->getCache().save (offered.fileStem + ".jpg", png.getMemoryBlock());
        }

        ~ShellBarRig()
        {
            // Jobs are given time to end while the bar, the device and the server still exist;
            // only then is the bar destroyed, ahead of rig.
            bar->waitForJobs (testing_support::ampleWaitMs);
            bar.reset();
        }

        bool connect()
        {
            const auto ok = rig.connect();
            // Runs after a failed connect as well, so the bar's buttons reflect the device either
            // way.
            bar->updateDeviceState();
            return ok;
        }

        // Connects and builds the emulation menu; its items (none when the connect failed).
        std::map<int, uint32_t> connectAndBuildMenu()
        {
            if (! connect())
                return {};
            juce::PopupMenu menu;
            return bar->buildEmulationMenu (menu);
        }

        bool settled()
        {
            // Both conditions are needed: a running change leaves the device disconnected, while a
            // change that is still queued leaves it connected with a job pending.
            return waitUntil ([this] { return rig.device->isConnected() && rig.device->pendingJobCount() == 0; });
        }

        ContentRig rig;
        // Declared after rig, so it would be destroyed first even without the explicit reset.
        std::unique_ptr<NavBarComponent> bar;
    };

    // The refusal notice the bar posted: its text, title and OK button; closes it.
    void expectRefusalNotice (const juce::String& text)
    {
        using testing_support::onlyDialog;
        // An ASSERT in a void helper leaves only this helper; the calling test goes on with its
        // next line.
        ASSERT_TRUE (testing_support::runMessageLoopUntil ([] { return onlyDialog() != nullptr; })) << text;
        EXPECT_EQ (onlyDialog()->getMessage(), text);
        EXPECT_EQ (testing_support::dialogWindows().front()->getName(), "Emulation Change");
        EXPECT_TRUE (onlyDialog()->getOkButton().isVisible());
        EXPECT_FALSE (onlyDialog()->getCancelButton().isVisible());
        onlyDialog()->getOkButton().triggerClick();
        // The click is delivered through the message loop, so the dialog is gone only after a
        // further wait. An open one would be taken for the next notice.
        ASSERT_TRUE (testing_support::runMessageLoopUntil ([] { return testing_support::dialogWindows().empty(); }));
    }

    int itemOf (const std::map<int, uint32_t>& items, uint32_t modelId)
    {
        // Returns the first item in ascending order that carries the id. 0 can stand for "not
        // found" because a JUCE popup menu reserves it for a dismissed menu.
        for (const auto& [item, id] : items)
            if (id == modelId)
                return item;
        return 0;
    }
}

TEST (ShellNavBar, TheEmulationButtonShowsOnTheTmx4AndTheMenuStartsTheChange)
{
    ShellBarRig shell (SimulatedPedal::Model::tmx4);
    ASSERT_TRUE (shell.connect()) << shell.rig.device->getLastError();
    EXPECT_TRUE (shell.bar->getEmulationButton().isVisible());

    juce::PopupMenu menu;
    const auto items = shell.bar->buildEmulationMenu (menu);
    // The model in use is listed too: the count is still three after the change below.
    ASSERT_EQ (items.size(), 3u);
    const auto b6 = itemOf (items, 0x72);
    ASSERT_NE (b6, 0);

    shell.bar->chooseEmulation (b6, items);
    ASSERT_TRUE (shell.settled()) << shell.rig.device->getLastError();
    EXPECT_EQ (shell.rig.device->emulatedModel.load(), 0x72u);
    // Counting the sends proves that one choice led to exactly one change.
    EXPECT_EQ (shell.rig.pedal.emulation.getSendCount(), 1u);

    // The menu is built anew: the B6 is ticked now.
    juce::PopupMenu again;
    EXPECT_EQ (shell.bar->buildEmulationMenu (again).size(), 3u);
}

TEST (ShellNavBar, AModelTheListNoLongerOffersWhenChosenStartsNothing)
{
    ShellBarRig shell (SimulatedPedal::Model::tmx4);
    const auto items = shell.connectAndBuildMenu();
    // This item number stays in the old map, which still leads to 0x73 after the list has shrunk.
    const auto a2 = itemOf (items, 0x73);
    ASSERT_NE (a2, 0) << shell.rig.device->getLastError();

    // While the menu is open the server's list is read again, without the A2.
    std::vector<sim::EmulationEntry> fewer;
    for (const auto& model : shell.rig.content.emulations)
        if (model.modelId != 0x73)
            fewer.push_back ({ model.modelId, model.modelName, "http://127.0.0.1:9/" + model.fileStem + ".jpg",
                               "http://127.0.0.1:9/" + model.fileStem + ".ksp", "http://127.0.0.1:9/" + model.fileStem + ".kpa" });
    shell.rig.server->getCache().save (ServerConstants::emulationList, juce::String (sim::emulationListJson (fewer)));
    // Reads the list just saved to the cache; the size check below makes sure the model is really
    // gone before it is chosen.
    ASSERT_EQ (shell.rig.server->DownloadEmulations().waitFor (testing_support::ampleWaitMs), std::optional<bool> (true));
    ASSERT_EQ (shell.rig.server->getAvailableEmulations().size(), 2u);

    shell.bar->chooseEmulation (a2, items);
    ASSERT_TRUE (shell.settled());
    EXPECT_EQ (shell.rig.pedal.emulation.getSendCount(), 0u);
    EXPECT_EQ (shell.rig.device->emulatedModel.load(), 0x71u);
}

TEST (ShellNavBar, ARefusedChangeTellsTheUserWhy)
{
    ShellBarRig shell (SimulatedPedal::Model::tmx4);
    const auto items = shell.connectAndBuildMenu();
    const auto b6 = itemOf (items, 0x72);
    ASSERT_NE (b6, 0) << shell.rig.device->getLastError();

    // Chosen twice while another job holds the queue: the first change waits its turn, the second
    // is refused and only it posts a notice.
    std::atomic<bool> release { false };
    // The job polls release while this body sets it, hence the atomic. Until then both choices
    // meet an occupied queue.
    ASSERT_TRUE (shell.rig.device->queueJob ("held", [&] { return waitUntil ([&] { return release.load(); }); }));
    shell.bar->chooseEmulation (b6, items);
    shell.bar->chooseEmulation (b6, items);
    expectRefusalNotice ("The emulation change did not start: another operation is running on the device. Please try again when it has finished.");
    release = true;
    ASSERT_TRUE (shell.settled()) << shell.rig.device->getLastError();
    EXPECT_EQ (shell.rig.device->emulatedModel.load(), 0x72u);
    // Two choices, one send: the refused one was dropped, not kept for later.
    EXPECT_EQ (shell.rig.pedal.emulation.getSendCount(), 1u);

    // The item still comes from the map built while connected, so this refusal has a different
    // cause from the one above.
    shell.rig.device->Disconnect(); // while the menu is open
    shell.bar->chooseEmulation (b6, items);
    expectRefusalNotice ("The emulation change did not start: no device is connected.");
    EXPECT_EQ (shell.rig.pedal.emulation.getSendCount(), 1u);
}

TEST (ShellNavBar, AChangeThatCannotBeginInItsTurnTellsTheUserWhy)
{
    ShellBarRig shell (SimulatedPedal::Model::tmx4);
    const auto items = shell.connectAndBuildMenu();
    const auto b6 = itemOf (items, 0x72);
    ASSERT_NE (b6, 0) << shell.rig.device->getLastError();
    {
        // The lock ends with this block, before the bar is used again.
        const std::scoped_lock lock (shell.rig.device->patchMutex);
        shell.rig.device->patchTable.transferChunkSize = 64; // no patch fits a backup block
    }

    // The queue is free here, so the change is accepted and fails only when its turn comes.
    // Nothing may have been sent by then: the count stays 0 and the model stays 0x71.
    shell.bar->chooseEmulation (b6, items);
    expectRefusalNotice ("The emulation change did not start: a patch on the device is too long to be backed up.");
    EXPECT_EQ (shell.rig.pedal.emulation.getSendCount(), 0u);
    EXPECT_EQ (shell.rig.device->emulatedModel.load(), 0x71u);
}

TEST (ShellNavBar, AChoiceWhileAChangeRunsIsRefusedAsBusy)
{
    ShellBarRig shell (SimulatedPedal::Model::tmx4);
    const auto items = shell.connectAndBuildMenu();
    const auto b6 = itemOf (items, 0x72);
    ASSERT_NE (b6, 0) << shell.rig.device->getLastError();

    shell.rig.pedal.emulation.setCompletion (-1); // the change waits for a report that never comes
    shell.bar->chooseEmulation (b6, items);
    // A send count of 1 means the change is running and not merely queued, which sets this case
    // apart from the held queue above.
    ASSERT_TRUE (waitUntil ([&] { return shell.rig.pedal.emulation.getSendCount() == 1; }));
    // The device counts as disconnected during the change, yet the notice must name the busy
    // device and not a missing one.
    ASSERT_FALSE (shell.rig.device->isConnected());
    shell.bar->chooseEmulation (b6, items);
    expectRefusalNotice ("The emulation change did not start: another operation is running on the device. Please try again when it has finished.");
    shell.rig.device->Disconnect(); // ends the change's wait
}

TEST (ShellNavBar, NoEmulationButtonOnAnotherPedal)
{
    // Pictures are cached for this pedal as well, so a missing picture cannot be the reason for
    // the hidden button.
    ShellBarRig shell (SimulatedPedal::Model::vornRSeries);
    ASSERT_TRUE (shell.connect()) << shell.rig.device->getLastError();
    EXPECT_FALSE (shell.bar->getEmulationButton().isVisible());
}
