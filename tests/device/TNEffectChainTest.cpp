/*
 * Runs the model's chain edits (add, delete, move, change of type) against a simulated pedal and
 * checks the reports it receives, the edit buffer it keeps and the model's copy of the patch.
 * edit() gives both sides the same five-slot chain, and a Done catches the result of a queued
 * edit. Some calls take module numbers and others slots; the two part behind the chorus, which
 * fills two slots, and many expected values rest on that. Results are read after waiting on a Done
 * or flushing the queue. Later tests cover the placement rules and jobs overtaken by a change of
 * patch or connection.
 */
#include "PatchRepliesFixture.h"

#include "link/L7Numbers.h"
#include "sim/PedalDeviceData.h"
#include "sim/PedalImageEdits.h"

#include <array>
#include <future>

namespace
{
    using namespace patch_replies;
    using testing_support::ampleWait;

    constexpr uint32_t patchWide = TN::patchWideUnit;
    // restricted and restricted2 share the top byte 0x0B and differ below it, which gives the
    // placement cases two different effects of one kind to swap.
    constexpr uint32_t restricted = 0x0B000001, restricted2 = 0x0B000002, tempoUnit = 0x1E000001, looper2 = 0x1F000002;


    // A `done` that a test waits for (bounded).
    struct Done
    {
        // Shared because a std::function needs a copyable callable and a promise can't be copied.
        // It also lets a callback that arrives after a timed-out wait set a promise that still
        // exists.
        std::shared_ptr<std::promise<bool>> promise = std::make_shared<std::promise<bool>>();
        // Must stay declared after promise: members are initialised in order of declaration, and
        // this one is taken from it.
        std::future<bool> future = promise->get_future();

        std::function<void (bool)> callback() const
        {
            // The callback may run once at most, since a second set_value on the same promise
            // throws std::future_error.
            return [p = promise] (bool ok) { p->set_value (ok); };
        }

        // Gives nullopt on a timeout, which equals neither true nor false, so a callback that
        // doesn't come fails both kinds of expectation instead of hanging the test.
        std::optional<bool> wait()
        {
            if (future.wait_for (ampleWait) != std::future_status::ready)
                return std::nullopt;
            // get() uses up the future, so wait() can give a result once per Done.
            return future.get();
        }
    };

    struct EffectChainTest : PatchRepliesTest
    {
        // editingImage in the model and in the pedal's edit buffer: slots 0 distortion, 1 and 2 a
        // two-slot chorus, 3 delay (values[6] bit 3), 4 looper (values[5] bit 4).
        void edit()
        {
            // Both sides must start from the same image: the slots computed from the model's chain
            // are applied to the pedal's buffer.
            editPatch ("CHAIN");
            rig.patches.setEditBuffer (editingImage ("CHAIN"));
            model.effectsPerScreen = 4;
        }

        // Returned by value, so a test compares a copy and not the table that later replies may
        // replace.
        DevicePatch editing() { return patch (0); }
    };
}

TEST_F (EffectChainTest, ModuleNumbersAndSlotPositions)
{
    edit();
    EXPECT_EQ (model.moduleToSlot (0), 0);
    // Modules 0, 1 and 2 start at slots 0, 1 and 3, because the chorus takes slots 1 and 2.
    EXPECT_EQ (model.moduleToSlot (2), 3);
    EXPECT_EQ (model.slotToModule (2), 1) << "the second slot of the chorus";
    EXPECT_EQ (model.slotToModule (3), 2);
}

// The four steps build on one another: the numbers in each call refer to the chain the step before
// left behind, so they can't be reordered. Waiting for each Done makes sure the model has that
// chain before the next call.
TEST_F (EffectChainTest, EachChainEditChangesThePedalsEditBufferAndTheModelFollowsIt)
{
    edit();

    Done added;
    model.AddEffect (1, added.callback()); // an empty effect before the chorus
    ASSERT_EQ (added.wait(), true);
    EXPECT_EQ (editing().effectIds, (std::vector<uint32_t> { distortion, 0, chorus, 1, delay, looper }));
    // The looper went from slot 4 to slot 5, so 1u << 4 became 1u << 5.
    EXPECT_EQ (editing().values[5], 1u << 5) << "the looper's mask bit moved with it";

    Done deleted;
    model.DeleteEffect (2, deleted.callback()); // the chorus, slots 2 and 3
    ASSERT_EQ (deleted.wait(), true);
    EXPECT_EQ (editing().effectIds, (std::vector<uint32_t> { distortion, 0, delay, looper }));
    EXPECT_EQ (editing().moduleCount, 4u);

    Done moved;
    // All modules take one slot here, so module 2 is slot 2. With the distortion taken out, the
    // delay slides to slot 1, and its tempo bit goes with it.
    model.MoveEffect (0, 2, moved.callback()); // the distortion to where the delay starts
    ASSERT_EQ (moved.wait(), true);
    EXPECT_EQ (editing().effectIds, (std::vector<uint32_t> { 0, delay, distortion, looper }));
    EXPECT_EQ (editing().values[6], 1u << 1) << "the tempo mask follows the delay";

    Done changed;
    // The first argument is a slot, not a module number. Just that slot's id is replaced: the
    // chain keeps four entries, and no second chorus slot is added.
    model.ChangeEffect (3, chorus, changed.callback()); // the looper becomes a chorus
    ASSERT_EQ (changed.wait(), true);
    EXPECT_EQ (editing().effectIds, (std::vector<uint32_t> { 0, delay, distortion, chorus }));
    EXPECT_EQ (editing().values[5], 0u) << "no looper any more";

    // A move packs both slots in one value, target * 128 + source, so 2 * 128 + 0 is slot 0 to
    // slot 2. The type change sends two reports, first the window's start and then the new id
    // addressed to slot 3. The window stays at 0 because four effects per screen already show
    // slots 0 to 3.
    EXPECT_EQ (reportsReceived (rig.pedal), (std::vector<Report> { { patchWide, 7, 1 }, { patchWide, 8, 2 },
                                                                  { patchWide, 9, 2 * 128 + 0 },
                                                                  { patchWide, 1, 0 }, { 3, 1, chorus } }));
    EXPECT_EQ (rig.patches.getChainEditCount(), 4u);
    EXPECT_TRUE (listener.waitFor ("editingPatchChanged", testing_support::ampleWaitMs, 3));
}

TEST_F (EffectChainTest, AnEditAnsweredWithADumpThatIsNoPatchFailsAndChangesNothing)
{
    edit();
    // Only the pedal's buffer is spoiled. The model still holds the good chain, so the module and
    // slot numbers below are valid and the edits fail on the answer.
    rig.patches.setEditBuffer ({ 1, 2, 3, 4 });
    const auto before = editing().effectIds;

    Done deleted, changed;
    // Both edits are queued before either is waited for, so the second result also shows that a
    // failed edit doesn't block the one behind it.
    model.DeleteEffect (2, deleted.callback());
    model.ChangeEffect (0, chorus, changed.callback());
    EXPECT_EQ (deleted.wait(), false);
    EXPECT_EQ (changed.wait(), false);
    EXPECT_EQ (editing().effectIds, before);
}

TEST_F (EffectChainTest, MovingBehindATwoSlotEffectCountsItsSlots)
{
    edit();
    Done moved;
    // The target is the slot where module 2 starts before anything moves, hence 3 and not 2.
    // Taking the distortion out then shifts the others down by one, and it ends up in slot 3,
    // right behind the delay.
    model.MoveEffect (0, 2, moved.callback()); // module 0 (slot 0) behind module 2 (slot 3)
    ASSERT_EQ (moved.wait(), true);
    EXPECT_EQ (reportsReceived (rig.pedal), (std::vector<Report> { { patchWide, 9, 3 * 128 + 0 } }));
    EXPECT_EQ (editing().effectIds, (std::vector<uint32_t> { chorus, 1, delay, distortion, looper }));

    Done movedWide;
    // The chain is now chorus (slots 0 and 1), delay (2), distortion (3), looper (4), so module 1
    // starts at slot 2. Both chorus slots travel together although the report names just the
    // first.
    model.MoveEffect (0, 1, movedWide.callback()); // the two-slot chorus behind the delay (slot 2)
    ASSERT_EQ (movedWide.wait(), true);
    // The pedal's list of reports accumulates, so the first move is expected here again.
    EXPECT_EQ (reportsReceived (rig.pedal), (std::vector<Report> { { patchWide, 9, 3 * 128 + 0 }, { patchWide, 9, 2 * 128 + 0 } }));
    EXPECT_EQ (editing().effectIds, (std::vector<uint32_t> { delay, chorus, 1, distortion, looper }));
}

TEST_F (EffectChainTest, EditsOutsideTheChainSendNothingAddingAtTheEndAppends)
{
    edit();
    // Each element is constructed in place with its own promise; a Done can't be copied because it
    // holds a std::future.
    std::vector<Done> refused (4);
    model.DeleteEffect (4, refused[0].callback()); // four modules: 0..3
    model.MoveEffect (1, 7, refused[1].callback());
    model.ChangeEffect (5, chorus, refused[2].callback()); // five slots: 0..4
    // Adding counts modules too: 4 means behind the last module and is accepted further down,
    // while 5 is one past that.
    model.AddEffect (5, refused[3].callback());
    for (auto& done : refused)
        EXPECT_EQ (done.wait(), false);
    model.MoveEffect (2, 2); // nothing at all
    // The move onto itself has no callback to wait for. Without the flush, the list could be empty
    // merely because a job had not run yet.
    flushQueue();
    EXPECT_TRUE (reportsReceived (rig.pedal).empty());

    Done appended;
    model.AddEffect (4, appended.callback());
    ASSERT_EQ (appended.wait(), true);
    // Module position 4 becomes slot 5 in the report, as the four modules fill slots 0 to 4.
    EXPECT_EQ (reportsReceived (rig.pedal), (std::vector<Report> { { patchWide, 7, 5 } }));
    EXPECT_EQ (editing().effectIds, (std::vector<uint32_t> { distortion, chorus, 1, delay, looper, 0 }));
}

TEST_F (EffectChainTest, ATypeChangeMovesTheWindowToShowItsSlot)
{
    edit();
    {
        const std::scoped_lock lock (model.patchMutex);
        // Starts the window at slot 0, so that with two effects per screen slot 4 lies outside it.
        model.patchTable.patches[0].values[8] = 0;
    }
    model.effectsPerScreen = 2;
    Done changed;
    model.ChangeEffect (4, chorus, changed.callback());
    ASSERT_EQ (changed.wait(), true);
    // The window moves just far enough to make slot 4 the last one shown: 4 - 2 + 1 = 3. It is
    // reported before the new type.
    EXPECT_EQ (reportsReceived (rig.pedal), (std::vector<Report> { { patchWide, 1, 3 }, { 4, 1, chorus } }));
    EXPECT_EQ (PedalImageEdits::effectIdAt (rig.patches.getEditBuffer(), 4), chorus);
}

TEST_F (EffectChainTest, QuickDeleteAndMovePairsReachThePedalInCallOrder)
{
    edit();
    // A pedal that takes every edit and keeps its chain, so that each edit finds its modules.
    const auto image = editingImage ("CHAIN");
    // Answering with an unchanged chain keeps the first slots of the modules fixed, so all
    // expected reports can be worked out beforehand.
    rig.pedal.addExchange (SysExTemplate::ParamChange, [image] (const SysExMessage&)
    {
        return SimulatedPedal::Replies { PedalDeviceData::editPatchDump (0, image) };
    });

    constexpr int pairs = 50;
    // All 100 edits are queued without waiting in between, so a job that overtook another would
    // show up in the compared list.
    std::vector<Done> done (2 * pairs);
    for (int i = 0; i < pairs; ++i)
    {
        model.DeleteEffect (uint8_t (i % 4), done[size_t (2 * i)].callback());
        // The source runs over modules 0 to 2 and the target is the next one, so the target stays
        // within the chain and no move is a no-op that would send nothing.
        model.MoveEffect (uint8_t (i % 3), uint8_t (i % 3 + 1), done[size_t (2 * i + 1)].callback());
    }
    for (auto& d : done)
        ASSERT_EQ (d.wait(), true);

    const uint32_t slots[] = { 0, 1, 3, 4 }; // first slots of modules 0..3
    std::vector<Report> expected;
    for (int i = 0; i < pairs; ++i)
    {
        expected.push_back ({ patchWide, 8, slots[i % 4] });
        // For i = 5 the delete names module 1 and sends slot 1; the move takes module 2 to module
        // 3 and sends 4 * 128 + 3 = 515.
        expected.push_back ({ patchWide, 9, slots[i % 3 + 1] * 128 + slots[i % 3] });
    }
    EXPECT_EQ (reportsReceived (rig.pedal), expected);
}

TEST_F (EffectChainTest, AnUnansweredEditFailsQuietly)
{
    edit();
    TN& m = model;
    rig.pedal.addExchange (SysExTemplate::ParamChange, [&m] (const SysExMessage&)
    {
        // Aborting from inside the pedal's handler ends the edit at once, with no reply, instead
        // of letting the test sit through a time limit.
        m.getCommandManager().abortCurrent();
        return SimulatedPedal::Replies {};
    });
    // Drops what was recorded during the set-up, so a notice found below can come only from the
    // failed edit.
    listener.clear();
    Done deleted;
    model.DeleteEffect (0, deleted.callback());
    EXPECT_EQ (deleted.wait(), false);
    for (const auto& name : listener.names())
        EXPECT_NE (name, "editingPatchChanged");
    EXPECT_EQ (editing().effectIds.size(), 5u);
}

TEST_F (EffectChainTest, PlacementRules)
{
    // Slots: 0 restricted, 1 distortion, 2 tempo unit, 3 empty, 4 looper.
    const auto image = PatchImageBuilder()
                           .name ("PLACE")
                           .module (restricted)
                           .module (distortion)
                           .module (tempoUnit)
                           .module (0)
                           .module (looper)
                           .build();
    struct Case
    {
        const char* what;
        uint32_t effect;
        uint8_t slot;
        // As the rows show, a restricted effect needs flag 10. A second one, with the first marked
        // in values[3], also needs flag 11 and an empty values[4].
        bool flag10, flag11;
        std::array<uint32_t, 4> masks; // values[3], [4], [5], [6]
        bool allowed;
    };
    // Mask bits count slots: 1u << 4 marks the looper in slot 4, 1u << 2 the tempo unit in slot 2.
    // A marked slot may take another effect of its kind, but a different slot may not: looper2
    // passes for slot 4 and fails for slot 1. Empty braces clear all four masks.
    const Case cases[] = {
        { "unknown effect", 0xFFFFFFFF, 1, true, true, {}, false },
        { "slot past the chain", chorus, 5, true, true, {}, false },
        { "same category", 0x01000099, 1, false, false, {}, true },
        { "another ordinary category", chorus, 1, false, false, { 0, 0, 1, 1 }, true },
        { "into an empty slot", chorus, 3, false, false, {}, true },
        { "restricted for restricted, first placement", restricted2, 0, true, false, { 1, 0, 0, 0 }, true },
        { "restricted for restricted, not in a mask", restricted2, 0, true, true, { 0, 0, 0, 0 }, false },
        { "restricted for restricted, flag 10 off", restricted2, 0, false, true, { 1, 0, 0, 0 }, false },
        { "restricted anywhere with flag 10 off", restricted2, 1, false, true, {}, false },
        { "restricted, none placed yet", restricted2, 1, true, false, {}, true },
        { "restricted, the first is placed, flag 11 off", restricted2, 1, true, false, { 1, 0, 0, 0 }, false },
        { "restricted, second place free", restricted2, 3, true, true, { 1, 0, 0, 0 }, true },
        { "restricted, both places taken", restricted2, 3, true, true, { 1, 8, 0, 0 }, false },
        { "looper while a looper is marked", looper2, 1, true, true, { 0, 0, 1u << 4, 0 }, false },
        { "looper for the looper", looper2, 4, true, true, { 0, 0, 1u << 4, 0 }, true },
        { "looper, none marked", looper2, 1, true, true, {}, true },
        { "tempo unit while one is marked", 0x1E000002, 3, true, true, { 0, 0, 0, 1u << 2 }, false },
        { "tempo unit for the tempo unit", 0x1E000002, 2, true, true, { 0, 0, 0, 1u << 2 }, true },
    };

    loadTable ({ image });
    model.installedEffects.findOrCreate ("RESTRICT.KF2", 0)->effectId = restricted;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            const std::scoped_lock lock (model.patchMutex);
            auto& values = model.patchTable.patches[0].values;
            // All four masks are written for each case, so nothing is carried over from the row
            // before.
            for (size_t i = 0; i < 4; ++i)
                values[3 + i] = c.masks[i];
        }
        model.globalFlag10 = c.flag10;
        model.globalFlag11 = c.flag11;
        EXPECT_EQ (model.canPlaceEffect (c.effect, c.slot), c.allowed);
    }

    const auto effectsBefore = model.installedEffects.size();
    loadTable ({});
    EXPECT_FALSE (model.canPlaceEffect (chorus, 0)) << "no editing patch";
    EXPECT_EQ (model.installedEffects.size(), effectsBefore) << "look-ups add no record";
}

// The rules are checked twice: once when the effect is offered, and again when the queued job
// runs. Each case passes the first check and then changes the state, so that the second one must
// refuse.
TEST_F (EffectChainTest, ATypeChangeThePlacementRulesRefuseWhenItsTurnComesSendsNothing)
{
    const auto setValue = [] (TN& m, size_t index, uint32_t value)
    {
        const std::scoped_lock lock (m.patchMutex);
        m.patchTable.patches.at (0).values[index] = value;
    };
    struct Case
    {
        const char* what;
        uint32_t effect;
        std::function<void (TN&)> offered, meanwhile; // the state when the effect was offered, and then
    };
    const Case cases[] = {
        { "a restricted effect, then flag 10 off", restricted,
          [] (TN& m) { m.globalFlag10 = true; m.globalFlag11 = false; }, [] (TN& m) { m.globalFlag10 = false; } },
        { "a tempo unit, then the pedal marks one", tempoUnit,
          [&] (TN& m) { setValue (m, 6, 0); }, [&] (TN& m) { setValue (m, 6, 1u << 3); } },
        { "a looper, then the pedal marks one", looper2,
          [&] (TN& m) { setValue (m, 5, 0); }, [&] (TN& m) { setValue (m, 5, 1u << 4); } },
        { "then no editing patch", chorus, [] (TN&) {},
          [] (TN& m) { const std::scoped_lock lock (m.patchMutex); m.patchTable.patches.clear(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Needed in each round, since the cases alter masks and the last one empties the table.
        edit();
        c.offered (model);
        // Without this, a refusal below could come from a state that had forbidden the effect all
        // along.
        ASSERT_TRUE (model.canPlaceEffect (c.effect, 0)) << "the chooser offers it";

        std::promise<void> release;
        // A shared future can be copied into the job's lambda. The bounded wait frees the queue
        // even if release is not reached.
        auto held = release.get_future().share();
        model.queueJob ("Hold", [held] { return held.wait_for (ampleWait) == std::future_status::ready; });
        Done changed;
        model.ChangeEffect (0, c.effect, changed.callback());
        // Runs while the change waits behind the held job, so it is certain to come after the call
        // and before the job's turn.
        c.meanwhile (model);
        release.set_value();

        EXPECT_EQ (changed.wait(), false);
        flushQueue();
        EXPECT_TRUE (reportsReceived (rig.pedal).empty());
        // Read from the pedal's buffer because the last case leaves the model without a patch.
        EXPECT_EQ (PedalImageEdits::effectIdAt (rig.patches.getEditBuffer(), 0), distortion);
    }

    // Restores the patch the last case removed, so that this refusal is due to the unknown id.
    edit();
    Done unknown;
    model.ChangeEffect (0, 0xFFFFFFFF, unknown.callback());
    EXPECT_EQ (unknown.wait(), false);
    flushQueue();
    EXPECT_TRUE (reportsReceived (rig.pedal).empty());
}

TEST_F (EffectChainTest, JobsQueuedInAnEarlierConnectionSendNothing)
{
    edit();
    // The first job holds the queue while the connection changes under the ones behind it.
    std::promise<void> release;
    auto held = release.get_future().share();
    model.queueJob ("Hold", [held] { return held.wait_for (ampleWait) == std::future_status::ready; });

    Done deleted, changed, selected;
    model.DeleteEffect (0, deleted.callback());
    model.ChangeEffect (0, chorus, changed.callback());
    const auto other = parsed (simpleImage ("OTHER"), 3);
    model.SelectEditingPatch (&other, true, selected.callback());
    // Raised while all three jobs still wait behind the held one, so each was queued under the
    // earlier number and runs under the new one.
    model.raiseConnectionNumber();
    release.set_value();

    EXPECT_EQ (deleted.wait(), false);
    EXPECT_EQ (changed.wait(), false);
    EXPECT_EQ (selected.wait(), false);
    flushQueue();
    EXPECT_TRUE (reportsReceived (rig.pedal).empty());
    // Checked separately because the reports above don't include messages that carry whole
    // patches.
    EXPECT_TRUE (receivedOf (rig.pedal, SysExTemplate::PatchData).empty());
    EXPECT_TRUE (listener.waitFor ("editingPatchChanged"));
}
