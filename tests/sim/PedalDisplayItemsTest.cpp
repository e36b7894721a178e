/*
 * Checks the items a pedal shows for one unit of a patch, and how presses move the looper from
 * state to state. The display tests build a patch image, wrap module descriptions in the lookup
 * that PedalDisplayItems asks by effect id, and compare what ofUnit returns. Names and values
 * share a number, P3 holding 103, so a name paired with the wrong value is noticed. The caller
 * hands ofUnit the looper state; the last test drives that state through press alone.
 */
#include "sim/PatchImageBuilder.h"
#include "sim/PedalDisplayItems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace
{
    using sim::PatchImageBuilder;
    using Bytes = PedalDisplayItems::Bytes;
    using Item = PedalDisplayItems::Item;
    using Looper = PedalLooper::State;

    // Bits of a parameter's flag word. In the layout cases the first parameter with bit 15 takes
    // the last knob of the effect's first unit, and the one with bit 16 the last knob of its
    // second.
    constexpr uint32_t tempoFlag = 1u << 15, secondHalfKnobFlag = 1u << 16;
    constexpr uint32_t plain = 0x04000001, other = 0x05000002, unknown = 0x06000003;

    // Parameters P0..P<count - 1>, flagged as given; P0 on a dark band, P1 moved by the pedal.
    PedalModuleDescription moduleOf (uint32_t effectId, size_t count, bool paged = false, const std::map<size_t, uint32_t>& flags = {})
    {
        PedalModuleDescription module;
        module.effectId = effectId;
        module.info = paged ? 4u : 0u;
        for (size_t p = 0; p < count; ++p)
        {
            const auto flag = flags.find (p);
            module.parameters.push_back ({ "P" + std::to_string (p), p == 0, p == 1, flag != flags.end() ? flag->second : 0 });
        }
        return module;
    }

    // Parameter p holds 100 + p.
    std::array<uint32_t, 19> values()
    {
        std::array<uint32_t, 19> params {};
        for (size_t p = 0; p < params.size(); ++p)
            params[p] = uint32_t (100 + p);
        return params;
    }

    PedalDisplayItems showing (const std::vector<PedalModuleDescription>& modules)
    {
        // The lambda keeps its own copy of the modules: callers pass a temporary that is gone when
        // their statement ends, while ofUnit asks the lookup later. An id without a description
        // gives nullopt.
        return PedalDisplayItems ([modules] (uint32_t effectId) -> std::optional<PedalModuleDescription>
        {
            for (const auto& module : modules)
                if (module.effectId == effectId)
                    return module;
            return std::nullopt;
        });
    }

    // The names the unit's four knobs show, "-" for a knob without a parameter; each value must be
    // its parameter's.
    std::vector<std::string> knobNames (const std::vector<Item>& items)
    {
        std::vector<std::string> names (4, "-");
        for (const auto& item : items)
            if (item.index >= 2 && (item.kind & 1) != 0)
            {
                // Index 2 fills names[0] and index 5 names[3]; from 6 on, at throws and the test
                // fails.
                names.at (item.index - 2u) = item.text;
                // A value has its name's index and bit 0 of kind clear. For "P5" the text must be
                // "105"; the && keeps a missing value from being dereferenced.
                const auto value = std::find_if (items.begin(), items.end(), [&] (const Item& v)
                                                 { return v.index == item.index && (v.kind & 1) == 0; });
                EXPECT_TRUE (value != items.end() && value->text == std::to_string (100 + std::stoi (item.text.substr (1))))
                    << item.text;
            }
        return names;
    }
}

TEST (PedalDisplayItems, AUnitShowsItsSwitchThenEachKnobsNameAndValue)
{
    const auto image = PatchImageBuilder().module (plain, values(), true).module (0).module (unknown, values(), true).build();
    const auto display = showing ({ moduleOf (plain, 3) });

    // Order counts: the switch, then name before value, knob by knob. A name has bit 0 set, plus 4
    // for P0's dark band or 8 for P1, which the pedal moves. Three parameters end at index 4, so
    // the fourth knob yields no items.
    const std::vector<Item> expected {
        { 0, 0, "1" },
        { 2, 1 | 4, "P0" }, { 2, 0, "100" },
        { 3, 1 | 8, "P1" }, { 3, 0, "101" },
        { 4, 1, "P2" }, { 4, 0, "102" },
    };
    const auto items = display.ofUnit (image, 0, Looper::noData);
    ASSERT_EQ (items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (items[i].index, expected[i].index);
        EXPECT_EQ (items[i].kind, expected[i].kind);
        EXPECT_EQ (items[i].text, expected[i].text);
        EXPECT_EQ (items[i].unit, -1) << "the unit asked for";
    }

    // An empty unit and one whose module the pedal does not hold show their switch only; a unit
    // beyond the patch, or an image the pedal cannot read, nothing.
    for (const uint32_t unit : { 1u, 2u })
    {
        const auto shown = display.ofUnit (image, unit, Looper::noData);
        ASSERT_EQ (shown.size(), 1u) << unit;
        EXPECT_EQ (shown[0].text, unit == 1 ? "0" : "1");
    }
    EXPECT_TRUE (display.ofUnit (image, 3, Looper::noData).empty());
    EXPECT_TRUE (display.ofUnit (Bytes (40, 0), 0, Looper::noData).empty());
}

TEST (PedalDisplayItems, ALooperUnitShowsItsLoopersWordAndTheSecondUnitItsOwnSwitch)
{
    // The value at index 5 is a mask of units, and its bit 0 makes unit 0 the looper. Unit 2 is
    // the second unit of other and is on while unit 1 is off, so a mix-up of the two switches
    // would show.
    const auto image = PatchImageBuilder()
                           .module (plain, values(), false)
                           .module (other, values(), false)
                           .module (1, {}, true)
                           .values ({ 0, 0, 0, 0, 0, 1u << 0, 0, 100, 0, 1, 2, 3 })
                           .build();
    const auto display = showing ({ moduleOf (plain, 2), moduleOf (other, 8) });

    for (const auto& [state, word] : std::vector<std::pair<Looper, std::string>> {
             { Looper::noData, "NO_DATA" }, { Looper::recording, "REC" }, { Looper::playing, "PLAY" },
             { Looper::overdubbing, "ODUB" }, { Looper::stopped, "STOP" } })
        EXPECT_EQ (display.ofUnit (image, 0, state).at (0).text, word);

    EXPECT_EQ (display.ofUnit (image, 1, Looper::noData).at (0).text, "0");
    EXPECT_EQ (display.ofUnit (image, 2, Looper::noData).at (0).text, "1") << "the second unit's own switch";
    // Unit 2's entry was given no parameter values, and knobNames expects 104 to 107, so these
    // must be read from unit 1's entry.
    EXPECT_EQ (knobNames (display.ofUnit (image, 2, Looper::noData)), (std::vector<std::string> { "P4", "P5", "P6", "P7" }))
        << "its parameters, from the effect's first unit";
}

TEST (PedalDisplayItems, TheKnobsLayOutTheParametersAsThePedalDoes)
{
    struct Case
    {
        const char* what;
        PedalModuleDescription module;
        bool twoUnits;
        bool secondUnitOn;
        std::vector<std::string> first;  // the knobs of the effect's first unit
        std::vector<std::string> second; // of its second unit
    };
    // With P5 and P7 both flagged with bit 15, P5 takes the first unit's last knob; the second
    // unit still counts on from P3, so P5 shows twice and P7 not at all. Bit 16 puts P9 where P6
    // would be. A page holds eight parameters and the second unit's switch picks it: of 10
    // parameters, the second page has just P8 and P9.
    const std::vector<Case> cases {
        { "one unit", moduleOf (plain, 6), false, false, { "P0", "P1", "P2", "P3" }, {} },
        { "fewer parameters than knobs", moduleOf (plain, 2), false, false, { "P0", "P1", "-", "-" }, {} },
        { "a tempo parameter on knob 3", moduleOf (plain, 6, false, { { 4, tempoFlag } }), false, false, { "P0", "P1", "P2", "P4" }, {} },
        { "a paged unit alone stays on its first page", moduleOf (plain, 8, true), false, false, { "P0", "P1", "P2", "P3" }, {} },
        { "two units", moduleOf (plain, 8), true, false, { "P0", "P1", "P2", "P3" }, { "P4", "P5", "P6", "P7" } },
        { "two units, the first tempo parameter at 5", moduleOf (plain, 8, false, { { 5, tempoFlag }, { 7, tempoFlag } }), true, false,
          { "P0", "P1", "P2", "P5" }, { "P3", "P4", "P5", "P6" } },
        { "two units, flag 16 picks the second's knob 3", moduleOf (plain, 12, false, { { 5, tempoFlag }, { 9, secondHalfKnobFlag } }), true,
          false, { "P0", "P1", "P2", "P5" }, { "P3", "P4", "P5", "P9" } },
        { "paged, first page", moduleOf (plain, 16, true), true, false, { "P0", "P1", "P2", "P3" }, { "P4", "P5", "P6", "P7" } },
        { "paged, the second unit on: the second page", moduleOf (plain, 16, true), true, true,
          { "P8", "P9", "P10", "P11" }, { "P12", "P13", "P14", "P15" } },
        { "paged, the second page beyond the parameters", moduleOf (plain, 10, true), true, true, { "P8", "P9", "-", "-" },
          { "-", "-", "-", "-" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PatchImageBuilder builder;
        builder.module (plain, values(), true);
        if (c.twoUnits)
            builder.module (1, {}, c.secondUnitOn);
        const auto image = builder.build();
        const auto display = showing ({ c.module });
        EXPECT_EQ (knobNames (display.ofUnit (image, 0, Looper::noData)), c.first);
        // For a one-unit case, knobNames would return four dashes here, which do not equal the
        // empty list in second.
        if (c.twoUnits)
        {
            EXPECT_EQ (knobNames (display.ofUnit (image, 1, Looper::noData)), c.second);
        }
    }
}

TEST (PedalLooper, ItsSwitchRecordsPlaysOverdubsAndAQuickSecondPressStops)
{
    using PedalLooper::press;
    auto state = Looper::noData;
    std::vector<Looper> seen;
    // Each press starts from the state the one before it left. The fifth is the quick second
    // press, which stops the playing loop; the single press after it records anew.
    for (const bool second : { false, false, false, false, true, false })
        seen.push_back (state = press (state, second));
    EXPECT_EQ (seen, (std::vector<Looper> { Looper::recording, Looper::playing, Looper::overdubbing, Looper::playing, Looper::stopped,
                                            Looper::recording }));
    EXPECT_EQ (press (Looper::noData, true), Looper::noData) << "nothing to stop";
    EXPECT_TRUE (PedalLooper::isRunning (Looper::overdubbing));
    EXPECT_FALSE (PedalLooper::isRunning (Looper::stopped));
    EXPECT_FALSE (PedalLooper::isRunning (Looper::noData));
}
