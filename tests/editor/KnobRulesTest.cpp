/*
 * Checks the arithmetic behind the knobs: which parameter indices a part and page put under four
 * knobs, and how a value, its range and a position from 0 to 1 turn into each other. The index
 * cases build tables whose entries differ in flag bits alone; the value cases change one record
 * step by step, so an expectation rests on the assignments above it.
 */
#include "editor/KnobRecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Each pair gives an index and the bits to OR in there; the index must be below count, since
    // the subscript is unchecked.
    std::vector<KfxParamRange> rangesFlagged (size_t count, std::vector<std::pair<size_t, uint32_t>> flags)
    {
        std::vector<KfxParamRange> ranges (count, KfxParamRange { 100, 0, 0, 0 });
        for (const auto& [at, flag] : flags)
            ranges[at].flags |= flag;
        return ranges;
    }

    std::vector<int> knobsOf (int part, bool secondPage, const std::vector<KfxParamRange>& ranges)
    {
        std::vector<int> result;
        for (int knob = 0; knob < 4; ++knob)
            result.push_back (KnobRules::parameterIndex (knob, part, secondPage, ranges));
        return result;
    }
}

TEST (KnobRules, ParametersOfEachPartAndPage)
{
    constexpr uint32_t bit15 = 1u << 15, bit16 = 1u << 16;
    const auto plain = rangesFlagged (16, {});
    // Bit 15 at index 5 makes 5 the fourth knob of parts 0 and 1, and part 2 then starts at 3
    // instead of 4. Of the two bit 16 entries in the next table, the lower one, 9, replaces 6 as
    // part 2's fourth.
    const auto fourthAt5 = rangesFlagged (16, { { 5, bit15 } });
    const auto fourthAt5And9 = rangesFlagged (16, { { 5, bit15 }, { 9, bit16 }, { 11, bit16 } });

    struct Case { int part; bool secondPage; const std::vector<KfxParamRange>* ranges; std::vector<int> expected; };
    const Case cases[] = {
        { 0, false, &plain, { 0, 1, 2, 3 } },
        { 0, true, &plain, { 4, 5, 6, 7 } },
        { 1, false, &plain, { 0, 1, 2, 3 } },
        { 1, true, &plain, { 8, 9, 10, 11 } },
        { 2, false, &plain, { 4, 5, 6, 7 } },
        { 2, true, &plain, { 12, 13, 14, 15 } },
        { 0, false, &fourthAt5, { 0, 1, 2, 5 } },
        { 1, false, &fourthAt5, { 0, 1, 2, 5 } },
        { 2, false, &fourthAt5, { 3, 4, 5, 6 } },
        { 2, false, &fourthAt5And9, { 3, 4, 5, 9 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (knobsOf (c.part, c.secondPage, *c.ranges), c.expected) << "part " << c.part << " page " << c.secondPage;
}

TEST (KnobRules, TempoKnobCovers40To250)
{
    KnobRecord tempo;
    tempo.isTempo = true;
    // The span is 250 - 40 = 210 steps, so the middle is 40 + 105 = 145.
    EXPECT_EQ (KnobRules::top (tempo), 210u);
    EXPECT_EQ (KnobRules::tempoAt (0.5), 145u);
    EXPECT_EQ (KnobRules::tempoAt (0.0), 40u);
    EXPECT_EQ (KnobRules::tempoAt (1.0), 250u);
    // A tempo knob is measured by the second argument, not by its own value; 300 is held at the
    // top.
    EXPECT_DOUBLE_EQ (KnobRules::proportion (tempo, 40), 0.0);
    EXPECT_DOUBLE_EQ (KnobRules::proportion (tempo, 250), 1.0);
    EXPECT_DOUBLE_EQ (KnobRules::proportion (tempo, 300), 1.0);
    EXPECT_EQ (KnobRules::dragSensitivity (210), 125);
}

TEST (KnobRules, RangesMeasureTheValue)
{
    KnobRecord knob;
    knob.range.max = 0;
    EXPECT_EQ (KnobRules::dragSensitivity (KnobRules::top (knob)), 125);
    EXPECT_DOUBLE_EQ (KnobRules::proportion (knob, 120), 0.0);
    EXPECT_EQ (KnobRules::valueAt (knob.range, 0.7), 0u);

    knob.range.max = 10;
    knob.value = 5;
    EXPECT_DOUBLE_EQ (KnobRules::proportion (knob, 120), 0.5);
    // Small ranges give ten per step, while 0 and 210 both give 125.
    EXPECT_EQ (KnobRules::dragSensitivity (10), 100);
    EXPECT_EQ (KnobRules::dragSensitivity (1), 10);
    EXPECT_EQ (KnobRules::valueAt (knob.range, 0.34), 3u);
    knob.value = 11;
    EXPECT_DOUBLE_EQ (KnobRules::proportion (knob, 120), 0.0) << "a value above the maximum shows 0";

    // Flag 3 measures the value bar over altMax (the third value).
    knob.value = 5;
    knob.range.value3 = 20;
    knob.range.flags = KnobRules::flagAltMax;
    // The flag alone changes nothing: 5 / 10 stays 0.5 until the third argument asks for 5 / 20.
    EXPECT_DOUBLE_EQ (KnobRules::proportion (knob, 120), 0.5);
    EXPECT_DOUBLE_EQ (KnobRules::proportion (knob, 120, true), 0.25);

    EXPECT_TRUE (KnobRules::isFaderParameter ({ 10, 0, 0, 1u << 3 }));
    for (const uint32_t bit : { 15u, 16u, 17u, 18u })
        EXPECT_FALSE (KnobRules::isFaderParameter ({ 10, 0, 0, 1u << bit }));
}
