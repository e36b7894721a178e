#pragma once

#include "sim/PedalDeviceData.h"
#include "sim/PedalLooper.h"
#include "sim/PedalModuleDescription.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// What the simulated pedal's screen shows for a unit of its edit buffer, as the display items that
// answer "FX Display Param", derived from the image and the descriptions of the modules it holds:
//   - index 0, kind 0: the unit's switch, "1" on and "0" off (on the second unit of a two-unit
//     effect, that unit's own switch); on a looper unit (patch value 5) the looper's word instead;
//   - for each knob k (0..3) of the unit that shows a parameter: index k + 2 with kind 1 and the
//     parameter's name (kind + 4 when the name is on a dark band, + 8 when the expression pedal can
//     move it), then index k + 2 with kind 0 and the value the edit buffer holds, in decimal.
// The knobs lay out the parameters as the pedal does. Part 0 is a one-unit effect, parts 1 and 2
// the units of a two-unit effect. Knob k shows parameter k, k + 4 on part 2; on a paged effect
// whose second unit is on, 4 further on part 0 and 8 on parts 1 and 2; on part 2, one fewer when
// any parameter follows the tempo (range flag 15); knob 3 shows the first parameter with range
// flag 16 on part 2, flag 15 on the others, when there is one. A parameter beyond the module's
// has no knob. An empty unit, or one whose module the pedal does not hold, shows its switch only;
// a unit beyond the image's entries, or an image the pedal cannot read, shows nothing.
class PedalDisplayItems
{
public:
    using Bytes = std::vector<uint8_t>;
    using Item = PedalDeviceData::DisplayItem;
    // The module with the effect id as the pedal holds it; nothing when it holds none.
    using Describe = std::function<std::optional<PedalModuleDescription> (uint32_t effectId)>;

    explicit PedalDisplayItems (Describe describe);

    std::vector<Item> ofUnit (const Bytes& image, uint32_t unit, PedalLooper::State looper) const;

private:
    Describe describe;
};
