#include "device/PatchPredicates.h"
#include "sim/PedalImageEdits.h"
#include "support/ContentRig.h"
#include "support/LogCapture.h"
#include "support/PedalReports.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>

// The display values that the editor's pedal views draw, as the simulated pedal of each model
// reports them from what it holds: its edit buffer and the modules of its file system.
namespace
{
    using testing_support::ContentRig;
    using testing_support::waitUntil;
    using Model = SimulatedPedal::Model;

    // What the model and the pedal hold at one moment.
    struct Shown
    {
        std::optional<DevicePatch> patch;
        std::vector<ModuleDisplay> display;
        std::vector<uint8_t> editBuffer;

        // Empty for a unit or knob that a refresh has not reached.
        ModuleDisplay unit (uint8_t index) const { return index < display.size() ? display[index] : ModuleDisplay {}; }
        DisplayItem knob (uint8_t index, size_t knob) const
        {
            const auto shown = unit (index);
            return knob < shown.items.size() ? shown.items[knob] : DisplayItem {};
        }
    };

    struct SimulatedDisplayTest : ::testing::TestWithParam<Model>
    {
        void SetUp() override
        {
            ASSERT_TRUE (rig.connect()) << model.getLastError();
            model.EnterEditorPage();
        }

        const sim::ContentModule* contentModule (uint32_t effectId) const
        {
            for (const auto& module : rig.content.modules)
                if (module.effectId == effectId)
                    return &module;
            return nullptr;
        }

        Shown now() { return { model.copyEditingPatch(), model.getDisplayParams(), rig.pedal.patches.getEditBuffer() }; }

        // What the views would show wrongly of the editing patch, one line a fault: every unit is
        // reported; each name shown is one of its module's parameters, with that parameter's value
        // and marks; a module the pedal does not hold shows no names; knob 0 of an effect's first unit
        // shows its first parameter (on its first page); the switches are those the pedal holds.
        std::vector<std::string> faultsOf (const Shown& shown) const
        {
            const auto& patch = shown.patch;
            if (! patch.has_value())
                return { "no editing patch" };
            if (shown.display.size() < patch->effectIds.size())
                return { std::to_string (shown.display.size()) + " units reported" };

            std::vector<std::string> found;
            for (uint8_t unit = 0; unit < patch->effectIds.size(); ++unit)
            {
                const auto fault = [&] (const std::string& text) { found.push_back ("unit " + std::to_string (unit) + ": " + text); };
                const auto m = slotToModule (*patch, unit);
                if (m >= patch->modules.size())
                {
                    fault ("no module");
                    continue;
                }
                const auto& module = patch->modules[m];
                const bool secondUnit = patch->effectIds[unit] == 1;
                const bool looper = testModuleMask (unit, patch->values[5]);
                const bool held = PedalImageEdits::slotOn (shown.editBuffer, unit).value_or (false);
                if (! looper && (secondUnit ? module.onSecondHalf : module.on) != (held ? 1 : 0))
                    fault ("the switch is not the pedal's");

                const auto* content = contentModule (module.effectId);
                const auto& items = shown.display[unit].items;
                for (size_t knob = 0; knob < items.size(); ++knob)
                {
                    const auto& item = items[knob];
                    if (item.name.empty())
                        continue;
                    if (content == nullptr || ! content->installed())
                    {
                        fault ("a name for a module the pedal does not hold");
                        continue;
                    }
                    const auto& parameters = content->parameters;
                    const auto p = size_t (std::find_if (parameters.begin(), parameters.end(), [&] (const sim::ContentParameter& c)
                                                         { return c.name == item.name; }) - parameters.begin());
                    if (p == parameters.size())
                        fault ("knob " + std::to_string (knob) + " names " + item.name);
                    else if (item.valueText != std::to_string (module.params.at (p)))
                        fault (item.name + " shows " + item.valueText + ", the patch holds " + std::to_string (module.params.at (p)));
                    else if (item.inverseName != (parameters[p].blackback ? 1 : 0) || item.pedalMark != (parameters[p].pedal ? 1 : 0))
                        fault (item.name + "'s marks");
                }

                const bool secondPage = content != nullptr && (content->infoValue & 4u) != 0 && module.extraSlots != 0
                                     && module.onSecondHalf != 0;
                if (content != nullptr && content->installed() && ! secondUnit && ! secondPage
                    && (items.empty() || items[0].name != content->parameters.front().name))
                    fault ("knob 0 does not show " + content->parameters.front().name);
            }
            return found;
        }

        // Waits until the views would show the editing patch rightly and the condition holds; what
        // was shown then.
        Shown expectShown (const std::function<bool (const Shown&)>& condition = [] (const Shown&) { return true; })
        {
            Shown shown;
            std::vector<std::string> faults;
            const bool reached = waitUntil ([&]
            {
                shown = now();
                faults = faultsOf (shown);
                return faults.empty() && condition (shown);
            });
            EXPECT_TRUE (reached) << ::testing::PrintToString (faults);
            return shown;
        }

        // The first patch of the table for which the predicate holds and whose effects are all on the pedal.
        std::optional<DevicePatch> patchWhere (const std::function<bool (const DevicePatch&)>& predicate)
        {
            const std::scoped_lock lock (model.patchMutex);
            for (const auto& patch : model.patchTable.patches)
                if (! patch.incompatible && patch.requiredEffectIds.empty() && patch.values[2] == 0 && predicate (patch))
                    return patch;
            return std::nullopt;
        }

        static bool hasTwoUnitEffect (const DevicePatch& patch) { return std::count (patch.effectIds.begin(), patch.effectIds.end(), 1u) > 0; }
        static bool hasLooper (const DevicePatch& patch) { return patch.values[5] != 0; }

        // Runs the operation with its completion and waits for it; whether it succeeded.
        static bool ran (const std::function<void (std::function<void (bool)>)>& operation)
        {
            auto done = std::make_shared<std::promise<bool>>();
            operation ([done] (bool ok) { done->set_value (ok); });
            auto result = done->get_future();
            return result.wait_for (testing_support::ampleWait) == std::future_status::ready && result.get();
        }

        // Selects the first patch for which the predicate holds and waits until it is shown.
        Shown selectWhere (const std::function<bool (const DevicePatch&)>& predicate)
        {
            const auto patch = patchWhere (predicate);
            EXPECT_TRUE (patch.has_value());
            if (! patch.has_value())
                return {};
            EXPECT_TRUE (ran ([&] (auto done) { model.SelectEditingPatch (&*patch, false, std::move (done)); }));
            return expectShown ([&] (const Shown& shown) { return shown.patch->name == patch->name; });
        }

        void pressSwitch (uint8_t unit, uint32_t state = 1)
        {
            model.PressEffectSwitch (unit, state);
            model.PressEffectSwitch (unit, 0);
        }

        ContentRig rig { GetParam() };
        TN& model = *rig.device;
    };

    // The first unit of the patch's two-unit effect.
    uint8_t twoUnitEffectAt (const DevicePatch& patch)
    {
        return uint8_t (std::find (patch.effectIds.begin(), patch.effectIds.end(), 1u) - patch.effectIds.begin() - 1);
    }

    uint8_t looperAt (const DevicePatch& patch)
    {
        uint8_t unit = 0;
        while (unit < 9 && ! testModuleMask (unit, patch.values[5]))
            ++unit;
        return unit;
    }

    size_t parameterNamed (const sim::ContentModule& module, const std::string& name)
    {
        return size_t (std::find_if (module.parameters.begin(), module.parameters.end(),
                                     [&] (const sim::ContentParameter& c) { return c.name == name; }) - module.parameters.begin());
    }
}

TEST_P (SimulatedDisplayTest, EveryUnitShowsTheNamesValuesAndSwitchesItsPedalHolds)
{
    const auto shown = expectShown();
    EXPECT_GE (std::count_if (shown.display.begin(), shown.display.end(), [] (const ModuleDisplay& d) { return ! d.items.empty(); }), 3)
        << "the patch's effects are named";
    EXPECT_TRUE (waitUntil ([&] { return ! model.hasUnsavedChanges(); })) << "the switches reported are those the patch was stored with";

    // Another patch, with a two-unit effect, then the looper's patch: the display follows the
    // selection, both units of the effect named.
    const auto twoUnits = selectWhere (hasTwoUnitEffect);
    ASSERT_TRUE (twoUnits.patch.has_value());
    const auto unit = twoUnitEffectAt (*twoUnits.patch);
    EXPECT_FALSE (twoUnits.knob (unit, 0).name.empty());
    EXPECT_FALSE (twoUnits.knob (uint8_t (unit + 1), 0).name.empty()) << "the second unit shows the effect's further parameters";

    const auto looper = selectWhere (hasLooper);
    ASSERT_TRUE (looper.patch.has_value());
    EXPECT_FALSE (looper.knob (looperAt (*looper.patch), 0).name.empty()) << "an empty looper shows its parameters";
}

// The editor page asks whether to save as soon as it is entered: the snapshot it compares with
// must already hold the switches the pedal reports, not those before its display came.
TEST_P (SimulatedDisplayTest, EnteringTheEditorLeavesNoUnsavedEditsFromItsFirstMoment)
{
    for (int entry = 0; entry < 5; ++entry)
    {
        EXPECT_FALSE (model.hasUnsavedChanges()) << "entry " << entry;
        model.LeaveEditorPage();
        model.EnterEditorPage();
    }
}

TEST_P (SimulatedDisplayTest, AKnobEditChangesTheValueReported)
{
    const auto before = expectShown();
    ASSERT_TRUE (waitUntil ([&] { return ! model.hasUnsavedChanges(); }));
    const auto& first = before.patch->modules.at (0);
    const auto* content = contentModule (first.effectId);
    ASSERT_NE (content, nullptr);
    const uint32_t value = (first.params[0] + 3) % (content->parameters[0].max + 1u);
    model.EditEffectParam (0, 0, value);
    expectShown ([&] (const Shown& shown) { return shown.knob (0, 0).valueText == std::to_string (value); });
    EXPECT_EQ (PedalImageEdits::slotParam (rig.pedal.patches.getEditBuffer(), 0, 0), value) << "the pedal holds it";
    EXPECT_TRUE (model.hasUnsavedChanges());

    // A parameter that the second unit of a two-unit effect shows.
    const auto twoUnits = selectWhere (hasTwoUnitEffect);
    ASSERT_TRUE (twoUnits.patch.has_value());
    const auto unit = twoUnitEffectAt (*twoUnits.patch);
    const auto m = slotToModule (*twoUnits.patch, unit);
    const auto& module = twoUnits.patch->modules.at (m);
    const auto* effect = contentModule (module.effectId);
    ASSERT_NE (effect, nullptr);
    const auto p = parameterNamed (*effect, twoUnits.knob (uint8_t (unit + 1), 0).name);
    ASSERT_LT (p, effect->parameters.size());
    const uint32_t changed = (module.params[p] + 1) % (effect->parameters[p].max + 1u);
    model.EditEffectParam (uint8_t (m), uint8_t (p), changed);
    expectShown ([&] (const Shown& shown) { return shown.knob (uint8_t (unit + 1), 0).valueText == std::to_string (changed); });
}

TEST_P (SimulatedDisplayTest, ChainEditsAndTypeChangesChangeTheItems)
{
    const auto before = expectShown();
    const sim::ContentModule* drive = nullptr;
    for (const auto& module : rig.content.modules)
        if (drive == nullptr && module.installed() && module.category() == sim::Category::drive && ! module.twoSlots)
            drive = &module;
    ASSERT_NE (drive, nullptr);
    const auto* second = contentModule (before.patch->modules.at (1).effectId);
    ASSERT_NE (second, nullptr);
    const auto firstNameIs = [] (uint8_t unit, const std::string& name) { return [=] (const Shown& shown) { return shown.knob (unit, 0).name == name; }; };

    ASSERT_TRUE (ran ([&] (auto done) { model.ChangeEffect (0, drive->effectId, std::move (done)); }));
    const auto changed = expectShown (firstNameIs (0, drive->parameters.front().name));
    EXPECT_EQ (changed.knob (0, 0).valueText, "0") << "a new effect starts from zero";

    ASSERT_TRUE (ran ([&] (auto done) { model.DeleteEffect (0, std::move (done)); }));
    expectShown (firstNameIs (0, second->parameters.front().name));

    ASSERT_TRUE (ran ([&] (auto done) { model.AddEffect (0, std::move (done)); }));
    expectShown ([&] (const Shown& shown)
                 { return shown.patch->effectIds.at (0) == 0 && shown.knob (0, 0).name.empty() && firstNameIs (1, second->parameters.front().name) (shown); });

    ASSERT_TRUE (ran ([&] (auto done) { model.MoveEffect (1, 0, std::move (done)); }));
    expectShown ([&] (const Shown& shown) { return firstNameIs (0, second->parameters.front().name) (shown) && shown.knob (1, 0).name.empty(); });
}

TEST_P (SimulatedDisplayTest, ASwitchChangesWhatIsReported)
{
    const auto wasOn = expectShown().patch->modules.at (0).on != 0;
    for (const bool on : { ! wasOn, wasOn })
    {
        pressSwitch (0);
        expectShown ([&] (const Shown& shown) { return shown.patch->modules.at (0).on == (on ? 1 : 0); });
        EXPECT_EQ (rig.pedal.patches.isSlotOn (0), on);
    }

    // The second unit of a two-unit effect picks its knob page; the first unit keeps its switch.
    const auto twoUnits = selectWhere (hasTwoUnitEffect);
    ASSERT_TRUE (twoUnits.patch.has_value());
    const auto unit = twoUnitEffectAt (*twoUnits.patch);
    const auto m = slotToModule (*twoUnits.patch, unit);
    const auto asked = [&] { return testing_support::receivedOf (rig.pedal.pedal, SysExTemplate::FxDisplayParamRequest); };
    const auto askedBefore = asked().size();
    testing_support::LogCapture log;
    pressSwitch (uint8_t (unit + 1));
    const auto paged = expectShown ([&] (const Shown& shown) { return shown.patch->modules.at (m).onSecondHalf == 1; });
    EXPECT_EQ (paged.patch->modules.at (m).on, twoUnits.patch->modules.at (m).on);
    // The pedal reports the one switch that changed; the model asks for the display of both units.
    EXPECT_TRUE (waitUntil ([&]
    {
        const auto requests = asked();
        std::vector<uint8_t> units;
        for (size_t i = askedBefore; i < requests.size(); ++i)
            units.push_back (requests[i].getByte (5));
        return std::count (units.begin(), units.end(), unit) > 0 && std::count (units.begin(), units.end(), uint8_t (unit + 1)) > 0;
    })) << "the first unit's knobs follow the page the second unit's switch picks";
    EXPECT_FALSE (log.contains ("Change param received (0): module " + std::to_string (unit) + ","))
        << "the first unit's switch did not change";

    // The looper: recording, playing, overdubbing; a quick second press stops it.
    const auto looper = selectWhere (hasLooper);
    ASSERT_TRUE (looper.patch.has_value());
    const auto at = looperAt (*looper.patch);
    EXPECT_EQ (looper.unit (at).state, LooperState::noData);
    const bool stored = rig.pedal.patches.isSlotOn (at);
    const auto looperIs = [&] (uint32_t state) { return waitUntil ([&] { return now().unit (at).state == state; }); };
    pressSwitch (at);
    EXPECT_TRUE (looperIs (LooperState::rec));
    pressSwitch (at);
    EXPECT_TRUE (looperIs (LooperState::play));
    pressSwitch (at);
    pressSwitch (at, 2);
    EXPECT_TRUE (looperIs (LooperState::stop));
    EXPECT_EQ (rig.pedal.patches.isSlotOn (at), stored) << "the looper's state is no edit of the patch";
}

INSTANTIATE_TEST_SUITE_P (BothModels, SimulatedDisplayTest, ::testing::Values (Model::vornRSeries, Model::tmx4),
                          [] (const auto& parameter) { return parameter.param == Model::tmx4 ? std::string ("Tmx4") : std::string ("RSeries"); });
