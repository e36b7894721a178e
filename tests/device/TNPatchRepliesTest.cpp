/*
 * Runs the model's patch commands against the simulated pedal and checks that the patch table, the
 * editing index and the snapshot follow the replies. A typical test loads a table, sends a request
 * or lets the pedal push a message, and then compares the bytes sent, the table and what listeners
 * were told. Replies are handled on other threads, so tests wait for a visible effect before they
 * check, and read the table and the snapshot under their separate mutexes. To show that something
 * was not told, they queue a marker notification and look at what came before it.
 */
#include "PatchRepliesFixture.h"

#include "device/PatchCommandFields.h"
#include "link/L7Numbers.h"

namespace
{
    using namespace patch_replies;

    // Patch i is named "P" plus i, so a name found in the table or the snapshot shows which number
    // it came from.
    std::vector<Bytes> namedImages (size_t count)
    {
        std::vector<Bytes> images;
        for (size_t i = 0; i < count; ++i)
            images.push_back (simpleImage ("P" + std::to_string (i)));
        return images;
    }

    // Bank, group and position go out as two seven-bit bytes, low part first: 130 would become 2,
    // 1. The place is worked out from the table's layout, so the table must have been filled by
    // PatchInfo before.
    CommandRequest loadRequest (const PatchTable& table, uint32_t index)
    {
        uint32_t bank = 0, group = 0, position = 0;
        EXPECT_TRUE (table.toBankGroupPosition (index, &bank, &group, &position));
        CommandRequest request;
        request.code = CommandKey::PatchLoad;
        request.params = { uint8_t (bank & 0x7F), uint8_t (bank >> 7 & 0x7F), uint8_t (group & 0x7F),
                           uint8_t (group >> 7 & 0x7F), uint8_t (position & 0x7F), uint8_t (position >> 7 & 0x7F) };
        return request;
    }

    std::vector<Bytes> bodies (const std::vector<SysExMessage>& messages)
    {
        std::vector<Bytes> result;
        for (const auto& message : messages)
            result.push_back (message.getBytes());
        return result;
    }

    // The message expected for a value change. The value follows in seven-bit groups, lowest
    // first: 300 becomes 44, 2, 0, 0, 0. From byte 5 on, the body matches the eight params of a
    // request.
    Bytes valueBody (uint8_t unit, uint8_t param, uint32_t value)
    {
        Bytes body { 0x52, 0x00, 0x6E, 0x64, 0x03, 0x00, unit, param };
        appendUINT32_L7 (body, value);
        return body;
    }

    CommandRequest requestFor (uint64_t key)
    {
        CommandRequest request;
        request.code = key;
        return request;
    }

    // Takes the lock on each call, so it can be polled while a reply is moving the index.
    uint32_t editingIndex (TN& model)
    {
        const std::scoped_lock lock (model.patchMutex);
        return model.patchTable.editingIndex;
    }

    // The snapshot has its own mutex and may be taken later than the index moves, so tests wait
    // for the two separately.
    std::string snapshotName (TN& model)
    {
        const std::scoped_lock lock (model.snapshotMutex);
        return model.editingSnapshot.name;
    }
}

// The order follows the data: PatchInfo brings the layout, the layout gives the place of each
// patch to load, and the selection needs a filled table to point into.
TEST_F (PatchRepliesTest, PatchInfoAndPatchLoadFillTheTableAndTheSelectedPatchBecomesTheEditingOne)
{
    PedalPatchData::Layout layout;
    layout.patchesPerBank = 20;
    layout.patchesPerGroup = 5;
    layout.transferChunkSize = 600;
    layout.numberingMode = 0;
    layout.positionBase = 1;
    layout.groupBase = 0;
    layout.bankBase = 2;
    layout.positionFormat = { 1, 1, 0, 0 }; // decimal, two digits
    layout.groupFormat = { 2, 0, 0, 0 };    // upper-case letter
    layout.bankFormat = { 0, 3, 0, 9 };     // lower-case letter, two wide
    rig.patches.setLayout (layout);
    rig.patches.setPatches (namedImages (7));
    // Selected on the pedal beforehand, but the model learns of it only with PatchGetSelected at
    // the end.
    rig.patches.setSelected (6);

    model.executeAndWait (requestFor (CommandKey::PatchInfo));
    PatchTable table;
    {
        // Works on a copy, so that the lock is not held while the load requests below wait for
        // replies that change the table.
        const std::scoped_lock lock (model.patchMutex);
        table = model.patchTable;
    }
    EXPECT_EQ (table.patchCount, 7);
    EXPECT_EQ (table.transferChunkSize, 600);
    EXPECT_EQ (table.patchesPerBank, 20);
    EXPECT_EQ (table.patchesPerGroup, 5);
    EXPECT_EQ (table.numberingMode, 0u);
    EXPECT_EQ (table.positionBase, 1);
    EXPECT_EQ (table.bankBase, 2);
    EXPECT_EQ (table.positionStyle, uint32_t (PatchTable::decimal));
    EXPECT_EQ (table.positionWidth, 2);
    // The layout gives the group as an upper-case letter, which the table keeps as style 3.
    EXPECT_EQ (table.groupStyle, 3u);
    EXPECT_EQ (table.groupWidth, 1);
    EXPECT_EQ (table.bankStyle, uint32_t (PatchTable::lowerLetter));
    EXPECT_EQ (table.bankWidth, 2);

    for (uint32_t i = 0; i < 7; ++i)
        model.executeAndWait (loadRequest (table, i));
    model.executeAndWait (loadRequest (table, 3)); // loaded again: still one entry per number

    {
        const std::scoped_lock lock (model.patchMutex);
        // Eight loads were made for seven numbers, so a size of 8 would mean that the repeated
        // load of patch 3 was appended. The loop below indexes up to 6 and needs this to hold.
        ASSERT_EQ (model.patchTable.patches.size(), 7u);
        for (uint32_t i = 0; i < 7; ++i)
        {
            EXPECT_EQ (model.patchTable.patches[i].number, i);
            EXPECT_EQ (model.patchTable.patches[i].name, "P" + std::to_string (i));
        }
    }

    model.executeAndWait (requestFor (CommandKey::PatchGetSelected));
    EXPECT_EQ (editingIndex (model), 6u);
    ASSERT_TRUE (listener.waitFor ("editingPatchValueChanged"));
    const auto entries = listener.entries();
    // The selection is the last thing done, so its notification is the last entry.
    EXPECT_EQ (entries.back().argument, int64_t (PatchChangeKind::PatchSelected));
    EXPECT_NE (entries.back().thread, std::this_thread::get_id()) << "told from a job thread";
}

// With ten patches to a group, number 23 is 2 * 10 + 3: the pedal gets 2 in the low bank byte and
// 3 as the program.
TEST_F (PatchRepliesTest, SelectingForTheEditorSendsBankAndProgramAndFollowsTheEcho)
{
    loadTable (namedImages (25));
    ASSERT_EQ (run (CommandKey::PatchSelectEditor, 23), CommandState::Completed);

    const auto sent = receivedTemplates (rig.pedal, { SysExTemplate::BankSelectMsb, SysExTemplate::BankSelectLsb,
                                                      SysExTemplate::ProgramChange });
    // The program change comes last: in MIDI the bank bytes take effect with the program change
    // that follows them.
    EXPECT_EQ (sent, (std::vector<int> { 47, 48, 49 }));
    EXPECT_EQ (bodies (receivedOf (rig.pedal, SysExTemplate::BankSelectLsb)), (std::vector<Bytes> { { 0xB0, 0x20, 2 } }));
    EXPECT_EQ (bodies (receivedOf (rig.pedal, SysExTemplate::ProgramChange)), (std::vector<Bytes> { { 0xC0, 3 } }));
    // The pedal's own selection and the model's index are checked apart: the first shows that the
    // message was understood, the second that the echo was applied.
    EXPECT_EQ (rig.patches.getSelected(), 23u);
    EXPECT_EQ (editingIndex (model), 23u);
    EXPECT_TRUE (listener.waitFor ("editingPatchValueChanged"));
}

// Without a table, number 3 has no bank and program, so the command must end in Error before
// anything is sent. The time limit tells this from a request that was sent and ran into its
// time-out.
TEST_F (PatchRepliesTest, SelectingWithoutAPatchTableSendsNothingAndFailsAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ (run (CommandKey::PatchSelectEditor, 3), CommandState::Error);
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (1500)) << "no wait for replies that cannot come";
    EXPECT_EQ (rig.pedal.getReceivedCount(), 0u);
}

TEST_F (PatchRepliesTest, SelectionsOnThePedalAreFollowedOneAfterAnother)
{
    loadTable (namedImages (30));
    LogCapture log;

    rig.patches.pushSelection (12);
    // Waiting here before the next push makes sure 12 was really applied and not just overtaken by
    // 3.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return editingIndex (model) == 12; }, 3000));
    rig.patches.pushSelection (3);
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return editingIndex (model) == 3; }, 3000));
    // The index moves first and the snapshot follows, so it needs a wait of its own.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return snapshotName (model) == "P3"; }, 3000));

    // A selection the table does not hold moves nothing.
    rig.patches.pushSelection (45);
    // Patch 3 is already the editing one. Pushing it after the unknown 45 also shows that the
    // listening command still works after a selection it had to ignore.
    rig.patches.pushSelection (3);
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return log.contains ("Warning: the pedal selected patch 45"); }, 3000));
    flushQueue();
    EXPECT_EQ (editingIndex (model), 3u);

    auto& listening = rig.command (CommandKey::PatchSelectionListen);
    // The listening command is used again for each selection, so it has to be back at its first
    // reply and idle, or the next one would not match.
    EXPECT_EQ (listening.nextReply, 0u);
    EXPECT_EQ (listening.state.load(), CommandState::Idle);
    // Counts by kind, since the same notification also carries other changes.
    const auto selections = [&]
    {
        size_t count = 0;
        for (const auto& entry : listener.entries())
            count += entry.name == "editingPatchValueChanged" && entry.argument == int64_t (PatchChangeKind::PatchSelected);
        return count;
    };
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return selections() == 2; }, 3000));
    // Four selections were pushed but two are told, 12 and the first 3: 45 is not in the table and
    // the second 3 changes nothing.
    EXPECT_EQ (selections(), 2u) << "the same patch selected again only takes the snapshot";
}

TEST_F (PatchRepliesTest, SavingStoresTheEditBufferAndSelectsItsPlace)
{
    loadTable (namedImages (8));
    // Name and effect both differ from what patch 4 held, so the checks below can only pass with
    // the stored image read back.
    rig.patches.setEditBuffer (simpleImage ("SAVED", chorus));

    CommandRequest request;
    request.code = CommandKey::PatchSave;
    for (const uint32_t field : { 0u, 0u, 4u }) // bank, group, position
        appendUINT16_L7 (request.data, field);
    model.executeAndWait (request);

    EXPECT_EQ (patch (4).name, "SAVED");
    EXPECT_EQ (patch (4).effectIds, (std::vector<uint32_t> { chorus }));
    EXPECT_EQ (editingIndex (model), 4u);
}

namespace
{
    // One combination of the two settings with the notifications it should lead to.
    struct DumpCase
    {
        bool editorActive, autoSave;
        std::vector<std::string> told; // in order, from the broadcast thread
    };

    struct PatchDumpTest : PatchRepliesTest, ::testing::WithParamInterface<DumpCase>
    {
    };
}

// Patch 2 is dumped while patch 0 is being edited. An active editor is told first, with the kind
// PatchDumped; the two list notifications follow unless auto save is on as well. Without the
// editor, auto save makes no difference.
TEST_P (PatchDumpTest, AStoredPatchIsReparsedAndToldAsTheEditorAndAutoSaveAsk)
{
    const auto& c = GetParam();
    loadTable (namedImages (3));
    model.editorActive = c.editorActive;
    model.autoSave = c.autoSave;

    // The stored patch is replaced before the push, so that the dump carries the new image.
    rig.patches.setPatch (2, simpleImage ("DUMPED", delay));
    rig.patches.pushPatchDump (2);
    // The snapshot of the editing patch is the handler's last step.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return snapshotName (model) == "P0"; }, 3000));
    EXPECT_EQ (patch (2).name, "DUMPED");
    EXPECT_EQ (patch (2).effectIds, (std::vector<uint32_t> { delay }));

    // A broadcast queued after the handler's ones marks the end of what it told.
    model.callAsync ([] (TonvaraDeviceDelegate*& l) { l->notificationReserved(); });
    ASSERT_TRUE (listener.waitFor ("notificationReserved"));
    auto told = listener.names();
    // Takes off the marker. What is left was queued before it, so a missing or extra notification
    // shows up in the comparison.
    told.pop_back();
    EXPECT_EQ (told, c.told);
    if (c.editorActive)
    {
        EXPECT_EQ (listener.entries().front().argument, int64_t (PatchChangeKind::PatchDumped));
    }
}

INSTANTIATE_TEST_SUITE_P (EditorAndAutoSave, PatchDumpTest, ::testing::Values (
    DumpCase { false, false, { "deviceContentsChanged", "patchListChanged" } },
    DumpCase { false, true, { "deviceContentsChanged", "patchListChanged" } },
    DumpCase { true, false, { "editingPatchValueChanged", "deviceContentsChanged", "patchListChanged" } },
    DumpCase { true, true, { "editingPatchValueChanged" } }),
    [] (const ::testing::TestParamInfo<DumpCase>& param)
    {
        // Test names must be unique and made of letters, digits or underscores; the four
        // combinations give four such names, for example NoEditorAutoSave.
        return std::string (param.param.editorActive ? "Editor" : "NoEditor") + (param.param.autoSave ? "AutoSave" : "NoAutoSave");
    });

// The table ends at number 1, so the dump of 7 has no entry to go into. The log line shows that it
// was handled, and the marker that nothing was told.
TEST_F (PatchRepliesTest, ADumpOfAPatchTheTableDoesNotHoldIsIgnored)
{
    loadTable (namedImages (2));
    rig.patches.setPatch (7, simpleImage ("STRAY"));
    LogCapture log;
    rig.patches.pushPatchDump (7);
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&]
    {
        return log.contains ("Warning: the pedal stored a patch that the patch table does not hold");
    }, 3000));
    model.callAsync ([] (TonvaraDeviceDelegate*& l) { l->notificationReserved(); });
    ASSERT_TRUE (listener.waitFor ("notificationReserved"));
    EXPECT_EQ (listener.names(), (std::vector<std::string> { "notificationReserved" }));
    EXPECT_EQ (patch (0).name, "P0");
    EXPECT_EQ (patch (1).name, "P1");
}

TEST_F (PatchRepliesTest, APatchChangeOnThePedalReloadsTheEditingPatchAndRefreshesIt)
{
    editPatch ("OLD");
    model.setState (DeviceState::Connected);
    rig.patches.setEditBuffer (editingImage ("NEW"));

    rig.patches.pushEditBufferChange (1);
    ASSERT_TRUE (listener.waitFor ("editingPatchValueChanged", 3000));
    EXPECT_EQ (patch (0).name, "NEW");
    // Checked without a further wait: the snapshot and the display requests are done by the time
    // the notification arrives.
    EXPECT_EQ (snapshotName (model), "NEW") << "a flag asks for the snapshot";
    const auto entries = listener.entries();
    const auto told = std::find_if (entries.begin(), entries.end(), [] (const auto& e) { return e.name == "editingPatchValueChanged"; });
    EXPECT_EQ (told->argument, int64_t (PatchChangeKind::PatchReloaded));
    EXPECT_NE (told->thread, std::this_thread::get_id());
    // The chain is one, two, one and one slots long, which makes five units.
    EXPECT_EQ (receivedOf (rig.pedal, SysExTemplate::FxDisplayParamRequest).size(), 5u) << "every unit's display values";
}

TEST_F (PatchRepliesTest, AnEffectChainEditIsAnsweredWithTheNewChain)
{
    editPatch ("CHAIN");
    model.setState (DeviceState::Connected);
    rig.patches.setEditBuffer (editingImage ("ADDED"));

    CommandRequest add;
    add.code = CommandKey::PatchParamChange;
    const auto body = valueBody (10, 7, 2);
    // Leaves out the first five bytes of the message, so that params starts with the 0 before the
    // unit. The eight bytes that remain fill it.
    std::copy (body.begin() + 5, body.end(), add.params.begin());
    model.executeAndWait (add);

    // The edit itself carries no name, so "ADDED" shows that the patch was replaced by the pedal's
    // edit buffer.
    EXPECT_EQ (patch (0).name, "ADDED");
    EXPECT_TRUE (listener.waitFor ("editingPatchChanged", 3000));
    EXPECT_EQ (snapshotName (model), "") << "the pedal's flag 0 asks for no snapshot";
}

TEST_F (PatchRepliesTest, AnEditMovesTheDisplayWindowFirstOnlyWhenItIsGiven)
{
    editPatch ("EDIT");
    using namespace PatchCommandFields;

    // Returns a function that fills the command's fields. windowGiven is captured by value because
    // the inner function outlives this call.
    const auto edit = [&] (bool windowGiven)
    {
        return [windowGiven] (Command& command)
        {
            // The window is filled in either way; this flag alone decides whether it is sent.
            editWindowValid (command) = windowGiven;
            editWindow (command) = 2;
            editSlot (command) = 5;
            editParam (command) = 4;
            editValue (command) = 300;
        };
    };

    ASSERT_EQ (run (CommandKey::PatchParamEdit, 0, edit (false)), CommandState::Completed);
    flushQueue();
    EXPECT_EQ (bodies (receivedOf (rig.pedal, SysExTemplate::ParamChange)), (std::vector<Bytes> { valueBody (5, 4, 300) }));

    ASSERT_EQ (run (CommandKey::PatchParamEdit, 0, edit (true)), CommandState::Completed);
    flushQueue();
    // The list still holds the message of the first edit. The second adds two, window before
    // value.
    EXPECT_EQ (bodies (receivedOf (rig.pedal, SysExTemplate::ParamChange)),
               (std::vector<Bytes> { valueBody (5, 4, 300), valueBody (10, 1, 2), valueBody (5, 4, 300) }));
    // The pedal's echo of the window has reached the editing patch.
    EXPECT_EQ (patch (0).values[8], 2u);
}

TEST_F (PatchRepliesTest, ATypeChangeSendsTheWindowAndTheTypeAndReloadsThePatch)
{
    editPatch ("TYPE");
    model.setState (DeviceState::Connected);
    rig.patches.setEditBuffer (editingImage ("CHANGED"));
    using namespace PatchCommandFields;

    ASSERT_EQ (run (CommandKey::PatchParamTypeChange, 0, [] (Command& command)
    {
        editWindowValid (command) = true;
        editWindow (command) = 0;
        editSlot (command) = 3;
        editParam (command) = 1;
        editValue (command) = chorus;
    }), CommandState::Completed);

    // The window 0 is sent too, so a window of 0 counts as given when the flag is set.
    EXPECT_EQ (bodies (receivedOf (rig.pedal, SysExTemplate::ParamChange)),
               (std::vector<Bytes> { valueBody (10, 1, 0), valueBody (3, 1, chorus) }));
    // The name comes from the edit buffer: after a type change the patch is read again, not
    // patched with the new type.
    EXPECT_EQ (patch (0).name, "CHANGED");
    EXPECT_TRUE (listener.waitFor ("editingPatchChanged", 3000));
}

// A module's slot is the sum of the widths before it: the chorus takes slots 1 and 2, so the
// delay, module 2, starts at 3 and the looper at 4.
TEST_F (PatchRepliesTest, ModuleNumbersAndSlotPositions)
{
    EXPECT_EQ (model.moduleToSlot (3), 3) << "without an editing patch: the argument";
    EXPECT_EQ (model.slotToModule (7), 7);

    editPatch ("SLOTS"); // modules: distortion, chorus (two slots), delay, looper
    EXPECT_EQ (model.moduleToSlot (0), 0);
    EXPECT_EQ (model.moduleToSlot (1), 1);
    EXPECT_EQ (model.moduleToSlot (2), 3);
    EXPECT_EQ (model.moduleToSlot (3), 4);
    EXPECT_EQ (model.slotToModule (2), 1) << "the second slot of the chorus";
    EXPECT_EQ (model.slotToModule (3), 2);
    EXPECT_EQ (model.slotToModule (4), 3);
}
