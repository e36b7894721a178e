#pragma once

// What the download server offers in the tests and benchmarks: the list texts come from the
// simulated server's writer (sim/ServerListJson.h); numbered modules for lists of many entries.

#include "sim/EffectFileBuilder.h"
#include "sim/ServerListJson.h"

#include <string>
#include <vector>

namespace testing_support
{
    // n modules with distinct names and ids.
    inline std::vector<sim::ListedModule> numberedModules (int count, const std::string& prefix = "FX")
    {
        std::vector<sim::ListedModule> modules;
        for (int i = 0; i < count; ++i)
            modules.push_back ({ prefix + std::to_string (i) + ".KF2", 0x01000100u + static_cast<uint32_t> (i), "1.0" + std::to_string (i % 10), {} });
        return modules;
    }
}
