#include "PatchRepliesFixture.h"

namespace
{
    using namespace patch_replies;
}

TEST_F (PatchRepliesTest, UsageCountsTheInstalledEffectsInThePatchTable)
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
    // A patch needs what the server offers and the pedal lacks; this model has no server list, so
    // nothing is offered (the counts with a server list are tested with the connect handshake).
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE (patch (i).requiredEffectIds.empty()) << "patch " << i;
    EXPECT_TRUE (listener.waitFor ("deviceContentsChanged"));
}
