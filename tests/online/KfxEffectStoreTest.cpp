/*
 * Checks how effect records are shared between lists. A KfxEffectStore holds one record per module
 * and version, and each KfxEffectList keeps pointers to such records. Lookups by file name or by
 * findById also reach the store, and a record found there joins the list. Records live as long as
 * some list is attached to the store, so several tests keep an owner list alive while they search
 * through a second, empty one. The remaining tests cover the names derived from a record, its
 * reset, and the rule by which a pedal accepts an effect.
 */
#include "online/KfxEffectStore.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    class KfxEffectStoreTest : public ::testing::Test
    {
    protected:
        // Sets the version itself because findOrCreate uses it only for matching and leaves a new
        // record at 0. When a matching record exists already, that one is changed and returned.
        KfxEffect* add (KfxEffectList& list, const std::string& fileName, uint64_t version = 0, uint32_t id = 0)
        {
            auto* effect = list.findOrCreate (fileName, version);
            effect->version = version;
            effect->effectId = id;
            return effect;
        }

        // Outlives the lists, which are locals of the test bodies and gone before the fixture is
        // destroyed.
        KfxEffectStore store;
    };
}

TEST_F (KfxEffectStoreTest, FileNamesMatchByBaseNameExactly)
{
    KfxEffectList owner (store);
    auto* lower = add (owner, "ABC.kf2");
    auto* dotted = add (owner, "A.B.KF2");

    // Starts empty, so its first hits have to come from the store.
    KfxEffectList list (store);
    EXPECT_EQ (list.findByFileName ("ABC.KF2"), lower);
    EXPECT_EQ (list.findByFileName ("ABC.zip"), lower);
    EXPECT_EQ (list.findByFileName ("ABC"), lower);
    // The extension may differ or be absent, but the case of the base name counts.
    EXPECT_EQ (list.findByFileName ("abc.KF2"), nullptr);
    // The base name ends at the last dot: "A.B.zip" gives "A.B" and matches, while "A.KF2" gives
    // "A" and does not.
    EXPECT_EQ (list.findByFileName ("A.B.zip"), dotted);
    EXPECT_EQ (list.findByFileName ("A.KF2"), nullptr);
    EXPECT_EQ (list.findByFileName (""), lower); // the first record searched
}

TEST_F (KfxEffectStoreTest, AVersionOfZeroAcceptsAnyOtherOnlyItself)
{
    KfxEffectList owner (store);
    auto* first = add (owner, "DELAY.KF2", 101, 7);
    auto* second = add (owner, "DELAY.KF2", 102, 7); // another version of the same module
    // The first record already carries 101 when 102 is asked for, so it does not match and a
    // second one is made.
    ASSERT_NE (first, second);

    KfxEffectList list (store);
    // Zero matches both records, and the one made first wins.
    EXPECT_EQ (list.findByFileName ("DELAY.KF2", 0), first);
    EXPECT_EQ (list.findByFileName ("DELAY.KF2", 102), second);
    // Name and id fit, but neither record has version 103, so there is no fallback to another
    // version.
    EXPECT_EQ (list.findByFileName ("DELAY.KF2", 103), nullptr);
    EXPECT_EQ (list.findById (7, 0), first);
    EXPECT_EQ (list.findById (7, 102), second);
    EXPECT_EQ (list.findById (7, 103), nullptr);
    EXPECT_EQ (list.findById (8), nullptr);
}

TEST_F (KfxEffectStoreTest, AStoreHitJoinsTheListOnce)
{
    KfxEffectList owner (store);
    auto* effect = add (owner, "CHORUS.KF2", 0, 0x02000001);

    KfxEffectList list (store);
    EXPECT_EQ (list.getById (0x02000001), nullptr); // never looks in the store
    EXPECT_EQ (list.findById (0x02000001), effect);
    EXPECT_EQ (list.snapshot(), std::vector<KfxEffect*> { effect });
    // The record is in the list by now; finding it by another key must not add it a second time.
    EXPECT_EQ (list.findByFileName ("CHORUS.KF2"), effect);
    EXPECT_EQ (list.size(), 1u);
    effect->version = 300;
    EXPECT_EQ (list.getById (0x02000001), effect); // whatever its version
}

TEST_F (KfxEffectStoreTest, FindOrCreateMakesOneRecordPerModule)
{
    KfxEffectList list (store);
    bool created = false;
    auto* effect = list.findOrCreate ("Phaser.kf2", 250, &created);
    ASSERT_NE (effect, nullptr);
    EXPECT_TRUE (created);
    EXPECT_EQ (effect->fileName, "Phaser.kf2");
    EXPECT_EQ (effect->version, 0u); // the caller sets it
    EXPECT_EQ (effect->installState, KfxInstallState::notInstalled);
    EXPECT_EQ (effect->loadState.load(), KfxLoadState::idle);
    EXPECT_EQ (store.size(), 1u);
    EXPECT_EQ (list.size(), 1u);

    KfxEffectList other (store);
    // Preset to the opposite, so that the false below proves the flag is written on a hit as well.
    created = true;
    EXPECT_EQ (other.findOrCreate ("Phaser.KF2", 0, &created), effect);
    EXPECT_FALSE (created);
    // The flag is optional. A name without an extension has the same base name and leads to the
    // same record.
    EXPECT_EQ (other.findOrCreate ("Phaser", 0, nullptr), effect);
    EXPECT_EQ (other.size(), 1u);
    EXPECT_EQ (store.size(), 1u);
}

TEST_F (KfxEffectStoreTest, RecordsLiveUntilTheLastListGoes)
{
    {
        auto list = std::make_unique<KfxEffectList> (store);
        EXPECT_GE (store.capacity(), KfxEffectStore::initialCapacity);
        add (*list, "A.KF2");
        add (*list, "B.KF2");
        {
            // A copy counts as a live list of its own, but it shares the records: when it ends,
            // the count drops back to one and both records stay.
            const KfxEffectList copy (*list);
            EXPECT_EQ (copy.snapshot(), list->snapshot());
            EXPECT_EQ (store.getLiveListCount(), 2);
        }
        EXPECT_EQ (store.size(), 2u); // the copy took nothing with it

        // Attached to the store before the first list goes, so the number of live lists never
        // falls to zero in between and the records survive the reset.
        KfxEffectList assigned (store);
        assigned = *list;
        list.reset();
        EXPECT_EQ (store.size(), 2u);
        EXPECT_EQ (assigned.size(), 2u);
    }
    // The end of `assigned` was the end of the last list. That empties the store, and pointers to
    // its records must not be used from here on.
    EXPECT_EQ (store.getLiveListCount(), 0);
    EXPECT_EQ (store.size(), 0u);

    KfxEffectList fresh (store);
    EXPECT_EQ (fresh.findByFileName ("A.KF2"), nullptr);
}

TEST_F (KfxEffectStoreTest, ListsOfSeveralThreadsShareOneRecordPerName)
{
    // Without this list, a thread that finished while no other list was alive would empty the
    // store. Later threads would then make new records, and the pointers compared below would
    // differ.
    KfxEffectList keeper (store);
    std::vector<std::thread> threads;
    // Sized before the threads start and written by each thread only in its own element, so the
    // test needs no lock of its own.
    std::vector<std::vector<KfxEffect*>> found (4);
    for (size_t t = 0; t < found.size(); ++t)
    {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs.
        threads.emplace_back ([this, t, &found]
                              {
                                  KfxEffectList list (store);
                                  for (int i = 0; i < 50; ++i)
                                      found[t].push_back (list.findOrCreate ("FX" + std::to_string (i) + ".KF2", 0));
                              });
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (store.size(), 50u);
    // Compares pointers: every thread got the same 50 records, whichever thread made them.
    for (size_t t = 1; t < found.size(); ++t)
        EXPECT_EQ (found[t], found[0]);
}

TEST_F (KfxEffectStoreTest, OwnersEditTheListWithoutTouchingRecords)
{
    KfxEffectList list (store);
    auto* a = add (list, "A.KF2");
    auto* b = add (list, "B.KF2");
    EXPECT_TRUE (list.remove (a));
    EXPECT_FALSE (list.remove (a));
    EXPECT_EQ (list.at (0), b);
    EXPECT_EQ (list.at (1), nullptr);
    // Removal took the record out of the list only, so the pointer is still good. The second
    // append finds it there and changes nothing.
    list.append (a);
    list.append (a);
    EXPECT_EQ (list.snapshot(), (std::vector<KfxEffect*> { b, a }));
    list.clear();
    EXPECT_TRUE (list.empty());
    EXPECT_EQ (store.size(), 2u);
    // The list is empty, so this hit comes from the store, which still has both records.
    EXPECT_EQ (list.findByFileName ("A.KF2"), a);
}

TEST (KfxEffect, NamesOfARecord)
{
    KfxEffect effect;
    effect.fileName = "CHORUS.KF2";
    // With no display name set, the base name of the file stands in.
    EXPECT_EQ (effect.getDisplayName (true), "CHORUS");
    EXPECT_EQ (effect.getBaseName(), "CHORUS");
    EXPECT_EQ (effect.getBaseName ("Other.zip"), "Other");
    EXPECT_EQ (effect.getDeviceFileName(), "CHORUS.KF2");

    effect.displayName = "  Delay ";
    EXPECT_EQ (effect.getDisplayName (true), "Delay");
    EXPECT_EQ (effect.getDisplayName (false), "  Delay ");
    effect.displayName = "\t\n\v\f\r ";
    // A display name of nothing but white space trims to an empty text; the file name does not
    // step in for it.
    EXPECT_EQ (effect.getDisplayName (true), "");
    effect.displayName = "\xc2\xa0" "Fuzz"; // a byte above 0x7F is no white space
    EXPECT_EQ (effect.getDisplayName (true), "\xc2\xa0" "Fuzz");

    effect.fileName = "abc.kf2";
    // The extension is replaced by an upper-case one or added where there is none, while the case
    // of the base name is kept.
    EXPECT_EQ (effect.getDeviceFileName(), "abc.KF2");
    effect.fileName = "NAME";
    EXPECT_EQ (effect.getDeviceFileName(), "NAME.KF2");
}

TEST (KfxEffect, ResetGivesEveryFieldItsInitialValue)
{
    // Each field checked below first gets another value, so that one left out of reset() shows up.
    KfxEffect effect;
    effect.fileName = "X.KF2";
    effect.displayName = "X";
    effect.effectId = 5;
    effect.deviceInfo[3] = 9;
    effect.deviceInfoFlag = 1;
    effect.installState = KfxInstallState::installed;
    effect.favorite = true;
    effect.compatibility.groupMask = 1;
    effect.paramRanges.push_back ({ 100, 1, 2, 3 });
    effect.paramHelp.push_back ({ "Time", "Delay time", true, false });
    effect.picture.size = 3;
    effect.loadState = KfxLoadState::failed;

    effect.reset();
    const KfxEffect fresh;
    EXPECT_EQ (effect.fileName, "");
    EXPECT_EQ (effect.displayName, "");
    EXPECT_EQ (effect.effectId, 0u);
    EXPECT_EQ (effect.deviceInfo, fresh.deviceInfo);
    EXPECT_EQ (effect.deviceInfoFlag, 0);
    EXPECT_EQ (effect.installState, KfxInstallState::notInstalled);
    EXPECT_FALSE (effect.favorite);
    EXPECT_EQ (effect.compatibility, KfxCompatibility());
    EXPECT_TRUE (effect.paramRanges.empty());
    EXPECT_TRUE (effect.paramHelp.empty());
    EXPECT_EQ (effect.picture.size, 0u);
    EXPECT_EQ (effect.loadState.load(), KfxLoadState::idle);
}

TEST (KfxCompatibility, ThePedalsBlockAcceptsAnEffectsBlock)
{
    // The accepted pair, worked through: groups 0x1 and 0x3 share bit 0, levels 0x3 and 0x2 share
    // index 1, the level there is 0 on both sides, and the minimum of 2 does not exceed the
    // pedal's 2. Each variant below breaks just one of these conditions.
    KfxCompatibility device;
    device.groupMask = 0x1;
    device.levelMask = 0x3;
    device.levels[0] = 5;
    device.levels[1] = 0;
    device.minLevel = 2;

    KfxCompatibility effect;
    effect.groupMask = 0x3;
    effect.levelMask = 0x2;
    effect.levels[1] = 0;
    effect.minLevel = 2;
    EXPECT_TRUE (device.accepts (effect));

    auto higherMinimum = effect;
    higherMinimum.minLevel = 3;
    EXPECT_FALSE (device.accepts (higherMinimum));

    auto otherGroup = effect;
    otherGroup.groupMask = 0x2;
    EXPECT_FALSE (device.accepts (otherGroup));

    auto noCommonLevel = effect;
    noCommonLevel.levelMask = 0x4;
    EXPECT_FALSE (device.accepts (noCommonLevel));

    auto higherLevel = effect;
    higherLevel.levels[1] = 1; // only index 1 is shared, and the pedal's level there is 0
    EXPECT_FALSE (device.accepts (higherLevel));

    auto topLevel = effect; // index 63 counts like the others
    // The one must be 64 bits wide before the shift, because shifting a 32-bit value by 63 is
    // undefined. An equal level, 4 against 4, is accepted.
    topLevel.levelMask = uint64_t { 1 } << 63;
    device.levelMask |= uint64_t { 1 } << 63;
    device.levels[63] = 4;
    topLevel.levels[63] = 4;
    EXPECT_TRUE (device.accepts (topLevel));
}

TEST (KfxEffectStore, TheProcessStoreIsOneObject)
{
    EXPECT_EQ (&KfxEffectStore::getInstance(), &KfxEffectStore::getInstance());
    // A list made without naming a store attaches to the store of the process.
    const KfxEffectList list;
    EXPECT_EQ (&list.getStore(), &KfxEffectStore::getInstance());
}
