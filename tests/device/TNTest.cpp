#include "device/TN.h"
#include "link/CommandTable.h"
#include "support/DeviceModelFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    using testing_support::DeviceModelRig;
    using testing_support::RecordingDelegate;
    using Strings = std::vector<std::string>;

    // Leaves the list from inside a notification, and can make another listener leave too.
    struct LeavingDelegate : RecordingDelegate
    {
        LeavingDelegate (TN& model_, TonvaraDeviceDelegate* other_ = nullptr) : model (model_), other (other_) {}

        void deviceStateChanged() override
        {
            // Recorded before leaving, so the log shows the one call. other may be null, and then
            // only this listener leaves.
            RecordingDelegate::deviceStateChanged();
            model.removeListener (this);
            if (other != nullptr)
                model.removeListener (other);
        }

        TN& model;
        TonvaraDeviceDelegate* other;
    };
}

TEST (TNTest, StartsEmptyWithItsCommandTableBound)
{
    DeviceModelRig rig;
    TN& model = *rig.model;

    EXPECT_EQ (model.deviceId.load(), 0u);
    EXPECT_EQ (model.emulatedModel.load(), TN::noEmulatedModel);
    EXPECT_EQ (model.selectedPatchNumber.load(), 0xFFFFFFFFu);
    EXPECT_FALSE (model.editorActive.load());
    EXPECT_EQ (model.bypassEffect.getDisplayName (false), "Bypass");
    EXPECT_EQ (model.bypassEffect.effectId, 0u);
    EXPECT_EQ (model.invalidEffect.getDisplayName (false), "Invalid");
    EXPECT_EQ (model.invalidEffect.effectId, 0xFFFFFFFFu);
    EXPECT_EQ (model.getJobEvent(), nullptr);

    auto& commands = model.getCommandManager();
    EXPECT_EQ (commands.getRequestCommands().size(), 45u);
    EXPECT_EQ (commands.getListeningCommands().size(), 9u);
    // Every command with a handler in the table has one bound to this model.
    for (const auto key : { CommandKey::Identity, CommandKey::FfsRead, CommandKey::FxDisplayParam, CommandKey::PatchDump,
                            CommandKey::Respondence, CommandKey::TunerDataMsb })
        EXPECT_TRUE (commands.findCommand (key)->handler != nullptr) << key;
    for (const auto key : { CommandKey::EnterAsyncMode, CommandKey::FfsUnlink, CommandKey::FfsFlush, CommandKey::AllInitialize })
        EXPECT_TRUE (commands.findCommand (key)->handler == nullptr) << key;
}

TEST (TNTest, SetStateTellsTheListenersOnTheCallingThreadButNotAfterShutdown)
{
    DeviceModelRig rig;
    TN& model = *rig.model;
    RecordingDelegate listener;
    model.addListener (&listener);

    model.setState (DeviceState::Connected);
    ASSERT_EQ (listener.names(), (Strings { "deviceStateChanged" }));
    EXPECT_EQ (listener.entries()[0].thread, std::this_thread::get_id());

    model.Shutdown();
    // Emptied after Shutdown, so only what the next setState tells would be seen. The state itself
    // is still stored, as the check for Error shows.
    listener.clear();
    model.setState (DeviceState::Error);
    EXPECT_EQ (model.getState(), DeviceState::Error);
    EXPECT_TRUE (listener.names().empty());
    model.removeListener (&listener);
}

TEST (TNTest, TheTwelveNotificationsInTheirOrder)
{
    DeviceModelRig rig;
    TN& model = *rig.model;
    RecordingDelegate first, second;
    model.addListener (&first);
    model.addListener (&second);
    EXPECT_FALSE (model.addListener (&first)) << "a listener is listed once";

    // The list order is the expected order of names; entry 7, counted from 0, is the patch value
    // change, whose argument 4 is the number of PatchChangeKind::Tempo.
    const std::vector<std::function<void (TonvaraDeviceDelegate*&)>> all = {
        [] (TonvaraDeviceDelegate*& l) { l->deviceStateChanged(); },
        [] (TonvaraDeviceDelegate*& l) { l->modelVersionReceived(); },
        [] (TonvaraDeviceDelegate*& l) { l->notificationReserved(); },
        [] (TonvaraDeviceDelegate*& l) { l->deviceContentsChanged(); },
        [] (TonvaraDeviceDelegate*& l) { l->effectsUpdated ({ { "Comp", "1.00", "1.10" } }); },
        [] (TonvaraDeviceDelegate*& l) { l->editingPatchChanged(); },
        [] (TonvaraDeviceDelegate*& l) { l->effectStatesChanged (0); },
        [] (TonvaraDeviceDelegate*& l) { l->editingPatchValueChanged (uint32_t (PatchChangeKind::Tempo)); },
        [] (TonvaraDeviceDelegate*& l) { l->patchListChanged(); },
        [] (TonvaraDeviceDelegate*& l) { l->tunerStateChanged (TunerState::entered); },
        [] (TonvaraDeviceDelegate*& l) { l->fileSystemError (FileSystemError::tooManyFiles); },
        [] (TonvaraDeviceDelegate*& l) { l->editorLeft(); },
    };
    for (const auto& notification : all)
        model.call (notification);

    const Strings expected { "deviceStateChanged", "modelVersionReceived", "notificationReserved", "deviceContentsChanged",
                             "effectsUpdated", "editingPatchChanged", "effectStatesChanged", "editingPatchValueChanged",
                             "patchListChanged", "tunerStateChanged", "fileSystemError", "editorLeft" };
    EXPECT_EQ (first.names(), expected);
    EXPECT_EQ (second.names(), expected);
    EXPECT_EQ (first.entries()[7].argument, 4);

    // A listener that overrides nothing takes every notification.
    TonvaraDeviceDelegate quiet;
    model.addListener (&quiet);
    for (const auto& notification : all)
        model.call (notification);
    model.removeListener (&quiet);
    model.removeListener (&first);
    model.removeListener (&second);
}

TEST (TNTest, AListenerThatLeavesDuringACallIsNotCalledAgain)
{
    DeviceModelRig rig;
    TN& model = *rig.model;
    RecordingDelegate after, skipped;
    LeavingDelegate leaving (model, &skipped);
    // The order matters: in the first call leaving comes first and removes itself and skipped,
    // after still gets its turn, and skipped is gone before its own. The second call reaches only
    // after, which makes one, two and no entries.
    model.addListener (&leaving);
    model.addListener (&after);
    model.addListener (&skipped);

    model.setState (DeviceState::Loading);
    model.setState (DeviceState::Connected);

    EXPECT_EQ (leaving.names(), (Strings { "deviceStateChanged" }));
    EXPECT_EQ (after.names(), (Strings { "deviceStateChanged", "deviceStateChanged" }));
    EXPECT_TRUE (skipped.names().empty()) << "a listener made to leave before its turn is not called";
    model.removeListener (&after);
}

TEST (TNTest, AsynchronousNotificationsWhileDisabledAreDropped)
{
    DeviceModelRig rig;
    TN& model = *rig.model;
    RecordingDelegate listener;
    model.addListener (&listener);

    model.enabled = false;
    model.callAsync ([] (TonvaraDeviceDelegate*& l) { l->patchListChanged(); });
    model.enabled = true;
    // This one serves as a marker: once it has arrived, a notification kept from the disabled time
    // would have been listed before it.
    model.callAsync ([] (TonvaraDeviceDelegate*& l) { l->editorLeft(); });

    ASSERT_TRUE (listener.waitFor ("editorLeft"));
    EXPECT_EQ (listener.names(), (Strings { "editorLeft" }));
    EXPECT_NE (listener.entries()[0].thread, std::this_thread::get_id());
    model.removeListener (&listener);
}

TEST (TNTest, TheEditingPatchIsNullOutsideTheTable)
{
    DeviceModelRig rig;
    TN& model = *rig.model;
    // Held for the whole test, since getEditingPatch hands out a pointer into the table, which a
    // resize of the vector can leave dangling.
    const std::scoped_lock lock (model.patchMutex);

    // The table is empty here, so no index is inside it.
    EXPECT_EQ (model.getEditingPatch(), nullptr);
    model.patchTable.patches.resize (2);
    // Of two patches, 2 is the first index outside.
    model.patchTable.editingIndex = 2;
    EXPECT_EQ (model.getEditingPatch(), nullptr);
    model.patchTable.editingIndex = 1;
    EXPECT_EQ (model.getEditingPatch(), &model.patchTable.patches[1]);
}

TEST (TNTest, TwoThreadsGetTheOneModel)
{
    // Each thread writes its own element and the joins come before the reads, so the array needs
    // no lock.
    TN* seen[2] = {};
    std::thread a ([&] { seen[0] = TN::getInstance(); });
    std::thread b ([&] { seen[1] = TN::getInstance(); });
    a.join();
    b.join();
    ASSERT_NE (seen[0], nullptr);
    EXPECT_EQ (seen[0], seen[1]);
    EXPECT_EQ (TN::getInstance(), seen[0]);
}
