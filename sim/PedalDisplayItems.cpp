/*
 * Turns one unit of an image into the items that a display query is answered with. ofUnit reads
 * the unit's id, switch and looper bit, finds which effect the unit belongs to, and asks the
 * describe callback for that effect's module. knobParameter then maps each of the four knobs to a
 * parameter index, and a knob whose parameter cannot be read is left out. Nothing is kept between
 * calls.
 */
#include "sim/PedalDisplayItems.h"

#include "sim/PedalImageEdits.h"

#include <string>

namespace
{
    namespace Edit = PedalImageEdits;

    constexpr uint32_t secondHalfId = 1;
    constexpr size_t looperMaskValue = 5;
    constexpr size_t knobCount = 4;
    constexpr uint8_t switchIndex = 0, firstKnobIndex = 2;
    constexpr uint8_t valueKind = 0, nameKind = 1, darkBandKind = 4, pedalMarkKind = 8;
    constexpr uint32_t tempoFlag = 1u << 15, secondHalfKnobFlag = 1u << 16;

    // Where a unit lies in its effect.
    enum class Part
    {
        whole,
        firstHalf,
        secondHalf
    };

    std::optional<size_t> firstFlagged (const PedalModuleDescription& module, uint32_t flag)
    {
        for (size_t p = 0; p < module.parameters.size(); ++p)
            if ((module.parameters[p].flags & flag) != 0)
                return p;
        return std::nullopt;
    }

    // The offsets are added first, and a flagged parameter replaces the result for knob 3 last.
    // Knob 1 of a second half, on a paged module with its second unit on and a tempo parameter,
    // gets 1 + 4 + 8 - 1 = 12.
    size_t knobParameter (const PedalModuleDescription& module, Part part, bool secondUnitOn, size_t knob)
    {
        size_t p = knob + (part == Part::secondHalf ? 4 : 0);
        if (module.isPaged() && secondUnitOn)
            p += part == Part::whole ? 4 : 8;
        // p is at least 4 here, so taking one off cannot wrap.
        if (part == Part::secondHalf && firstFlagged (module, tempoFlag).has_value())
            p -= 1;
        if (knob == knobCount - 1)
            if (const auto flagged = firstFlagged (module, part == Part::secondHalf ? secondHalfKnobFlag : tempoFlag))
                p = *flagged;
        return p;
    }
}

PedalDisplayItems::PedalDisplayItems (Describe describe_) : describe (std::move (describe_)) {}

std::vector<PedalDisplayItems::Item> PedalDisplayItems::ofUnit (const Bytes& image, uint32_t unit, PedalLooper::State looper) const
{
    const auto id = Edit::effectIdAt (image, unit);
    const auto on = Edit::slotOn (image, unit);
    const auto loopers = Edit::value (image, looperMaskValue);
    if (! id.has_value() || ! on.has_value() || ! loopers.has_value())
        return {};

    std::vector<Item> items;
    const bool isLooper = ((*loopers >> unit) & 1u) != 0;
    items.push_back ({ switchIndex, valueKind, isLooper ? PedalLooper::text (looper) : std::string (*on ? "1" : "0") });

    // The effect's first unit, and where this unit lies in it.
    const bool secondHalf = *id == secondHalfId;
    // A second half in unit 0 has nothing before it, so first stays on the unit itself, and its id
    // of 1 ends the work below with the switch item only.
    const uint32_t first = secondHalf && unit > 0 ? unit - 1 : unit;
    const auto effectId = Edit::effectIdAt (image, first).value_or (0);
    const bool twoUnits = secondHalf || Edit::effectIdAt (image, unit + 1) == secondHalfId;
    const auto part = secondHalf ? Part::secondHalf : twoUnits ? Part::firstHalf : Part::whole;
    if (effectId <= secondHalfId || describe == nullptr)
        return items;
    const auto module = describe (effectId);
    if (! module.has_value())
        return items;

    const bool secondUnitOn = twoUnits && Edit::slotOn (image, first + 1).value_or (false);
    for (size_t knob = 0; knob < knobCount; ++knob)
    {
        const auto p = knobParameter (*module, part, secondUnitOn, knob);
        // Both halves read the entry of the effect's first unit. An index past the parameters that
        // an entry stores gives nothing, like one past the module's.
        const auto value = p < module->parameters.size() ? Edit::slotParam (image, first, p) : std::nullopt;
        if (! value.has_value())
            continue;
        const auto& parameter = module->parameters[p];
        const auto index = uint8_t (firstKnobIndex + knob);
        // The flags are separate bits: a name with both marks is 1 | 4 | 8 = 13.
        const auto kind = uint8_t (nameKind | (parameter.darkBand ? darkBandKind : 0) | (parameter.pedalMark ? pedalMarkKind : 0));
        items.push_back ({ index, kind, parameter.name });
        items.push_back ({ index, valueKind, std::to_string (*value) });
    }
    return items;
}
