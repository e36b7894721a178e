#pragma once

#include "device/ModuleDisplay.h"
#include "online/KfxEffect.h"

#include <cstdint>
#include <string>
#include <vector>

// What one knob of a pedal view shows and sets: the pedal's display item for it, the range and
// value of the parameter it turns, or the patch tempo.
struct KnobRecord
{
    // The name of a knob that turns no parameter.
    static inline const std::string dummyName { "Dummy" };

    std::string name;
    std::string valueText;
    uint32_t noteCode = 0;
    uint8_t noteCount = 0;
    bool boldValue = false;
    bool inverseName = false;
    bool pedalMark = false;
    KfxParamRange range;
    uint32_t value = 0;
    uint8_t paramIndex = 0;
    bool isTempo = false;

    bool isDummy() const { return name == dummyName; }
    // The display item's fields.
    void setDisplay (const DisplayItem& item);
};

namespace KnobRules
{
    // The tempo the tempo knob covers.
    constexpr uint32_t tempoMinimum = 40;
    constexpr uint32_t tempoSpan = 210;
    // Range flags.
    constexpr uint32_t flagAltMax = 1u << 3;     // the value bar is scaled to altMax (value3)
    constexpr uint32_t flagFourthKnob = 1u << 15; // the fourth knob's parameter (parts 0 and 1)
    constexpr uint32_t flagFourthKnobRight = 1u << 16; // the fourth knob's parameter on a right half
    constexpr uint32_t notFaderMask = 0x78000;   // flags 15..18: never drawn as a fader
    constexpr int dragPixelsPerPosition = 10;
    constexpr int dragPixelsMaximum = 125;

    // Which half of an effect a view shows.
    enum Part
    {
        wholeEffect = 0,
        leftHalf = 1,
        rightHalf = 2
    };

    // The parameter that knob (0..3) of a view of that part turns. secondPage: the effect is paged
    // and shows its second page.
    int parameterIndex (int knob, int part, bool secondPage, const std::vector<KfxParamRange>& ranges);

    // The last position of the knob: 210 for the tempo knob, else the range's maximum.
    uint32_t top (const KnobRecord& record);
    // The knob's position as a proportion: the tempo over 40..250 (1.0 above 250), else the value
    // over the top, 0 when the value lies above it or the top is 0. overAltMax: a range flagged so
    // is measured over its altMax (the value bar does so).
    double proportion (const KnobRecord& record, uint32_t tempo, bool overAltMax = false);
    // Pixels of mouse drag for a full turn.
    int dragSensitivity (uint32_t top);
    // Drawn as a fader (and turned by a centred knob) on a fader-style effect.
    bool isFaderParameter (const KfxParamRange& range);

    // What turning to proportion q sends.
    uint32_t tempoAt (double q);
    uint32_t valueAt (const KfxParamRange& range, double q);
}
