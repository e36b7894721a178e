/*
 * Checks the questions asked about a patch's modules: which effect record each one uses, which
 * module a slot belongs to, and whether masks and flags restrict it. EffectFixture supplies the
 * records, and patchWith builds a patch from ids without an image. Slot and module numbers part
 * ways after a two-slot effect, and several cases depend on that.
 */
#include "device/PatchPredicates.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace
{
    /** The installed modules, the two stand-ins and a patch to ask about. */
    struct EffectFixture
    {
        EffectFixture()
        {
            bypass.displayName = "Bypass";
            invalid.displayName = "Invalid";
            invalid.effectId = 0xFFFFFFFF;
        }

        KfxEffect* install (uint32_t effectId)
        {
            // The running number gives a new file name each time, so installing one id twice makes
            // two records.
            auto* effect = installed.findOrCreate ("FX" + std::to_string (++created) + ".KF2", 0);
            effect->effectId = effectId;
            return effect;
        }

        // Results are compared with the addresses of bypass and invalid, so the sources refer to
        // these members and the fixture must outlive them.
        PatchEffectSources sources() { return { installed, bypass, invalid }; }

        // Must be declared before the list, which is constructed from it.
        KfxEffectStore store;
        KfxEffectList installed { store };
        KfxEffect bypass, invalid;
        int created = 0;
    };

    // Folds ids as the parser does: a 1 extends the module before it, and a leading 1 makes no
    // module. For { 5, 1, 0 } moduleCount is 3, since it counts entries, but modules holds two.
    DevicePatch patchWith (std::initializer_list<uint32_t> effectIds)
    {
        DevicePatch patch;
        patch.effectIds = effectIds;
        patch.moduleCount = uint32_t (patch.effectIds.size());
        for (const uint32_t id : patch.effectIds)
        {
            if (id == 1 && ! patch.modules.empty())
                patch.modules.back().extraSlots = 1;
            else if (id != 1)
                patch.modules.push_back ({ 0, 0, 0, id, std::vector<uint32_t> (19, 0) });
        }
        return patch;
    }
}

TEST (PatchEffects, OneRecordPerModuleWithTheBypassForAnEmptyOne)
{
    EffectFixture fx;
    auto* five = fx.install (5);
    EXPECT_EQ (getPatchEffects (patchWith ({ 5, 1, 0 }), fx.sources()), (std::vector<KfxEffect*> { five, &fx.bypass }));
}

TEST (PatchEffects, AnUnknownEffectKeepsTheListAlignedWithTheModules)
{
    EffectFixture fx;
    auto* five = fx.install (5);
    auto* seven = fx.install (7);
    const auto patch = patchWith ({ 5, 0x0C000099, 7, 1, 0 });
    const auto effects = getPatchEffects (patch, fx.sources());

    ASSERT_EQ (effects.size(), patch.modules.size());
    EXPECT_EQ (effects, (std::vector<KfxEffect*> { five, &fx.invalid, seven, &fx.bypass }));
}

TEST (PatchEffects, AnEmptyModuleIsNeverARecordWhoseIdIsNotKnownYet)
{
    EffectFixture fx;
    fx.install (0); // a module whose file has not been read
    // A plain lookup of id 0 would find the record above, so an empty module has to be recognised
    // before any lookup.
    EXPECT_EQ (getPatchEffects (patchWith ({ 0 }), fx.sources()), (std::vector<KfxEffect*> { &fx.bypass }));
}

TEST (PatchEffects, FromTheModelListSkipsWhatTheModelDoesNotOffer)
{
    EffectFixture fx;
    auto* five = fx.install (5);
    auto* again = fx.install (5);
    auto* zero = fx.install (0);
    const auto patch = patchWith ({ 5, 1, 0, 9 });

    // This list is not aligned with the modules, as 9 matches nothing and is left out. Id 0 finds
    // an installed record here, not the bypass, and of the two records with id 5 the first wins.
    EXPECT_EQ (getPatchEffectsFromModel (patch, &fx.installed), (std::vector<KfxEffect*> { five, zero }));
    EXPECT_NE (five, again);
    EXPECT_TRUE (getPatchEffectsFromModel (patch, nullptr).empty());
}

TEST (PatchPredicates, SlotsMapOntoModules)
{
    DevicePatch patch = patchWith ({ 3, 4, 1, 5 }); // modules with 0, 1, 0 extra slots
    EXPECT_EQ (slotToModule (patch, 0), 0);
    EXPECT_EQ (slotToModule (patch, 1), 1);
    EXPECT_EQ (slotToModule (patch, 2), 1);
    EXPECT_EQ (slotToModule (patch, 3), 2);
    EXPECT_EQ (slotToModule (patch, 6), 6); // past the modules: the slot itself
    EXPECT_EQ (slotToModule (DevicePatch {}, 4), 4);
}

TEST (PatchPredicates, MasksAndEmptyModules)
{
    // Slot 9 counts as set even in an empty mask; the slots below test their own bit, so 0x4 is
    // slot 2.
    EXPECT_TRUE (testModuleMask (9, 0));
    EXPECT_TRUE (testModuleMask (2, 0x4));
    EXPECT_FALSE (testModuleMask (1, 0x4));

    const auto patch = patchWith ({ 5, 0, 6 });
    EXPECT_TRUE (isModuleEmpty (patch, 9));
    EXPECT_TRUE (isModuleEmpty (patch, 1));
    EXPECT_TRUE (isModuleEmpty (patch, 3)); // past the entries
    EXPECT_FALSE (isModuleEmpty (patch, 0));
}

TEST (PatchPredicates, MaskedModules)
{
    auto patch = patchWith ({ 5, 6, 7 });
    // Kind 2 reads values[6], where 0x2 is slot 1. Slot 9 is refused below although testModuleMask
    // accepts it.
    patch.values[6] = 0x2;
    EXPECT_TRUE (isMaskedModule (patch, 1, 2));
    EXPECT_FALSE (isMaskedModule (patch, 0, 2));
    EXPECT_FALSE (isMaskedModule (patch, 1, 1));  // another kind
    EXPECT_FALSE (isMaskedModule (patch, 9, 2));

    auto small = patchWith ({ 5, 6 });
    small.values[6] = 0x2;
    EXPECT_FALSE (isMaskedModule (small, 1, 2)); // fewer than three modules
}

TEST (PatchPredicates, RestrictedModules)
{
    EffectFixture fx;
    fx.install (0x0B000001);
    fx.install (0x02000001);
    auto patch = patchWith ({ 0x02000001, 0x0B000001, 1, 0x0B000001 }); // slot 3 is module 2

    struct Case { const char* what; uint8_t slot; bool flag10, flag11; uint32_t mask3, mask4; bool active; };
    // Mask bits count slots, not modules: 0x8 is slot 3, although that slot is module 2. In these
    // cases the restriction is lifted for slot 1 by flag 10 with its bit in values[3], and for
    // slot 3 by flag 11 with its bit in values[4].
    const Case cases[] = {
        { "not restricted", 0, true, true, 0, 0, false },
        { "flag 10 off", 1, false, true, 0x2, 0, true },
        { "first placement", 1, true, false, 0x2, 0, false },
        { "flag 11 off", 3, true, false, 0x2, 0x8, true },
        { "second placement", 3, true, true, 0x2, 0x8, false },
        { "not in a mask", 3, true, true, 0x2, 0x0, true },
        { "past the slots", 9, false, false, 0, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        patch.values[3] = c.mask3;
        patch.values[4] = c.mask4;
        EXPECT_EQ (isRestrictedModuleActive (patch, c.slot, fx.sources(), { c.flag10, c.flag11 }), c.active);
    }

    // An unknown effect stands in its own place, so slot 3 still reaches module 2.
    auto withUnknown = patchWith ({ 0x0C000099, 0x0B000001 });
    EXPECT_TRUE (isRestrictedModuleActive (withUnknown, 1, fx.sources(), { false, false }));
}

TEST (PatchPredicates, RestrictedModulesBlocked)
{
    auto patch = patchWith ({ 5 });
    struct Case { bool flag10, flag11; uint32_t mask3, mask4; bool blocked; };
    // With flag 10 off the answer is always blocked. With it on, an empty values[3] leaves room;
    // once that is used, flag 11 must be on and values[4] empty. The patch holds only effect 5, so
    // the flags and masks decide.
    const Case cases[] = {
        { false, true, 0, 0, true },
        { true, false, 0, 0, false },
        { true, false, 1, 0, true },
        { true, true, 1, 0, false },
        { true, true, 1, 2, true },
    };
    for (const auto& c : cases)
    {
        patch.values[3] = c.mask3;
        patch.values[4] = c.mask4;
        EXPECT_EQ (restrictedModulesBlocked (patch, { c.flag10, c.flag11 }), c.blocked);
    }
}
