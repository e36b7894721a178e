#pragma once

// The builders moved to sim/EffectFileBuilder.h; this name stays for branches that still include it.
#include "sim/EffectFileBuilder.h"

namespace testing_support
{
    using sim::appendText;
    using sim::appendU16;
    using sim::appendU32;
    using sim::EffectFileBuilder;
    using sim::makeBmp;
    using sim::makeGreyBmp;
    using sim::makeZip;
    using sim::Rgb;
}
