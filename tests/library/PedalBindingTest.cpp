/*
 * Checks that a PedalBinding ties work to one pedal on one connection, and that queuePedalJob
 * respects it. The first test changes the model's state, connection number and device id in turn
 * and asks the binding again. The second queues a job before and after the connection number is
 * raised, and waits for the outcome through a promise.
 */
#include "library/PedalBinding.h"
#include "library/PedalJob.h"
#include "support/DeviceModelFixture.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
    using testing_support::DeviceModelRig;

    TEST (PedalBinding, HoldsOnlyForTheSamePedalThroughTheSameConnection)
    {
        DeviceModelRig rig;
        auto& model = *rig.model;
        model.deviceId = 0x1234;

        model.setState (DeviceState::Loading);
        EXPECT_FALSE (PedalBinding (model).holds());

        model.setState (DeviceState::Connected);
        const PedalBinding binding (model);
        EXPECT_TRUE (binding.holds());

        model.raiseConnectionNumber();
        EXPECT_FALSE (binding.holds());

        // holds() compares with the model on each call and does not remember a mismatch: restoring
        // the device id makes the same binding hold again.
        const PedalBinding second (model);
        model.deviceId = 0x5678;
        EXPECT_FALSE (second.holds());
        model.deviceId = 0x1234;
        EXPECT_TRUE (second.holds());
        model.setState (DeviceState::Disconnected);
        EXPECT_FALSE (second.holds());
    }

    TEST (PedalJob, RunsOnlyWhileTheBindingHolds)
    {
        DeviceModelRig rig;
        auto& model = *rig.model;
        model.setState (DeviceState::Connected);

        std::promise<bool> ran, refused;
        const PedalBinding binding (model);
        EXPECT_TRUE (queuePedalJob (binding, "test", [] (TN&) {}, [&] (bool ok) { ran.set_value (ok); }));
        auto ranResult = ran.get_future();
        ASSERT_EQ (ranResult.wait_for (testing_support::ampleWait), std::future_status::ready);
        EXPECT_TRUE (ranResult.get());

        bool worked = false;
        model.raiseConnectionNumber();
        // Queueing still returns true for a stale binding. The refusal arrives as false in the
        // completion callback, and the work itself is not run.
        EXPECT_TRUE (queuePedalJob (binding, "test", [&] (TN&) { worked = true; }, [&] (bool ok) { refused.set_value (ok); }));
        auto refusedResult = refused.get_future();
        ASSERT_EQ (refusedResult.wait_for (testing_support::ampleWait), std::future_status::ready);
        EXPECT_FALSE (refusedResult.get());
        EXPECT_FALSE (worked);
    }
}
