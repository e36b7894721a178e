#pragma once

// The builder moved to sim/PatchImageBuilder.h; this name stays for branches that still include it.
#include "sim/PatchImageBuilder.h"

namespace testing_support
{
    using sim::appendU32;
    using sim::Bytes;
    using sim::getU32;
    using sim::moduleEntry;
    using sim::PatchImageBuilder;
    using sim::putBits;
    using sim::putU32;
    using sim::textData;
    using sim::typicalPatchImage;
    using sim::valuesData;
}
