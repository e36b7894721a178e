#include "library/PedalJob.h"

#include "device/TN.h"

bool queuePedalJob (const PedalBinding& binding, const std::string& name, std::function<void (TN&)> work,
                    std::function<void (bool)> done)
{
    // The binding is tested when the job runs, since the pedal may change while it waits.
    auto job = [binding, work = std::move (work)]
    {
        if (! binding.holds())
            return false;
        work (binding.getModel());
        return true;
    };

    // done is not moved, so it can still be called below.
    if (binding.getModel().queueJob (name, std::move (job), done))
        return true;

    if (done != nullptr)
        done (false);
    return false;
}
