#include "PatchRepliesFixture.h"

namespace
{
    using namespace patch_replies;
}

TEST_F (PatchRepliesTest, UsageCountsTheInstalledEffectsAndListsWhatEachPatchLacks)
{
    auto* installedDistortion = model.installedEffects.findOrCreate ("DIST.KF2", 1);
    installedDistortion->effectId = distortion;
    auto* installedDelay = model.installedEffects.findOrCreate ("DELAY.KF2", 1);
    installedDelay->effectId = delay;
    installedDelay->useCount = 7;

    // The editing image holds distortion, a two-slot chorus (not installed), delay and a looper (not
    // installed); the others one distortion each.
    loadTable ({ editingImage ("E"), simpleImage ("A"), simpleImage ("B", chorus) });

    model.countFxUsage (false);

    EXPECT_EQ (installedDistortion->useCount, 2u);
    EXPECT_EQ (installedDelay->useCount, 1u);
    EXPECT_EQ (patch (0).requiredEffectIds, (std::vector<uint32_t> { chorus, looper })) << "the second half counts for nothing";
    EXPECT_TRUE (patch (1).requiredEffectIds.empty());
    EXPECT_EQ (patch (2).requiredEffectIds, (std::vector<uint32_t> { chorus }));
    EXPECT_TRUE (listener.waitFor ("deviceContentsChanged"));
}
