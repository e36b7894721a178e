/*
 * Maps knobs to parameters and converts between stored numbers and knob positions from 0 to 1.
 * parameterIndex picks what a knob turns, proportion gives its position for drawing, and tempoAt
 * and valueAt turn a position back into a number. A tempo record is measured on the fixed tempo
 * span, any other on its own range.
 */
#include "editor/KnobRecord.h"

#include <algorithm>
#include <cmath>

void KnobRecord::setDisplay (const DisplayItem& item)
{
    name = item.name;
    valueText = item.valueText;
    noteCode = item.noteCode;
    noteCount = item.noteCount;
    boldValue = item.boldValue != 0;
    inverseName = item.inverseName != 0;
    pedalMark = item.pedalMark != 0;
}

namespace KnobRules
{
    namespace
    {
        int firstFlagged (const std::vector<KfxParamRange>& ranges, uint32_t flag)
        {
            const auto found = std::find_if (ranges.begin(), ranges.end(),
                                             [flag] (const KfxParamRange& r) { return (r.flags & flag) != 0; });
            return found == ranges.end() ? -1 : int (found - ranges.begin());
        }
    }

    int parameterIndex (int knob, int part, bool secondPage, const std::vector<KfxParamRange>& ranges)
    {
        int p = knob + (part == rightHalf ? 4 : 0);
        if (secondPage)
            p += part == wholeEffect ? 4 : 8;
        // A flagged parameter leaves the run for a fourth knob, so a right half starts one
        // earlier: knob 0 gives 4 - 1 = 3.
        if (part == rightHalf && firstFlagged (ranges, flagFourthKnob) >= 0)
            p -= 1;
        if (knob == 3)
            if (const int flagged = firstFlagged (ranges, part == rightHalf ? flagFourthKnobRight : flagFourthKnob); flagged >= 0)
                p = flagged;
        return p;
    }

    uint32_t top (const KnobRecord& record)
    {
        return record.isTempo ? tempoSpan : record.range.max;
    }

    double proportion (const KnobRecord& record, uint32_t tempo, bool overAltMax)
    {
        // Converting before subtracting keeps a tempo below 40 from wrapping; it gives a negative
        // result, which callers must clamp.
        if (record.isTempo)
            return tempo <= tempoMinimum + tempoSpan ? (double (tempo) - double (tempoMinimum)) / double (tempoSpan) : 1.0;

        const uint32_t last = overAltMax && (record.range.flags & flagAltMax) != 0 ? record.range.value3 : record.range.max;
        if (last == 0 || record.value > last)
            return 0.0;
        return double (record.value) / double (last);
    }

    int dragSensitivity (uint32_t last)
    {
        if (last == 0)
            return dragPixelsMaximum;
        // The 64-bit product cannot wrap before the cap: 5 positions need 50 pixels, 13 or more
        // need 125.
        return int (std::min<uint64_t> (uint64_t (last) * dragPixelsPerPosition, dragPixelsMaximum));
    }

    bool isFaderParameter (const KfxParamRange& range)
    {
        return (range.flags & notFaderMask) == 0;
    }

    uint32_t tempoAt (double q)
    {
        return uint32_t (std::lround (float (tempoSpan) * float (std::clamp (q, 0.0, 1.0)) + float (tempoMinimum)));
    }

    uint32_t valueAt (const KfxParamRange& range, double q)
    {
        // Halves round up: a maximum of 5 at q 0.5 gives 3.
        return uint32_t (std::lround (double (range.max) * std::clamp (q, 0.0, 1.0)));
    }
}
