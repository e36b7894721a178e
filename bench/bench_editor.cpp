// The editor's views: a knob turn on a pedal view until its message reaches the simulated pedal on
// in-memory ports, painting one pedal view, and building the effect chooser's tree over 200 installed
// effects.
//
// Limits: the knob turn's median at most 100 us, one paint at most 1 ms, the chooser at most 5 ms.
#include "device/TN.h"
#include "editor/EffectPedalComponent.h"
#include "editor/EffectPickerComponent.h"
#include "link/Command.h"
#include "link/CommandTable.h"
#include "support/DeviceModelFixture.h"
#include "support/EditingModel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace
{
    constexpr uint32_t driveId = 0x01000010;

    // A device model on a simulated pedal with one installed effect and an editing patch using it.
    struct PedalRig
    {
        PedalRig()
        {
            testing_support::installEffect (model, "DRIVE.KF2", driveId, "Overdrive", "DRIVE",
                                            std::vector<KfxParamRange> (6, KfxParamRange { 100, 0, 0, 0 }));
            patch.moduleCount = 1;
            patch.effectIds = { driveId };
            PatchModule module;
            module.effectId = driveId;
            module.on = 1;
            module.params = { 10, 20, 30, 40, 50, 60 };
            patch.modules = { module };
            patch.values[9] = 1;
            patch.values[10] = 2;
            patch.values[11] = 3;
            std::vector<DisplayItem> items;
            for (const char* name : { "Gain", "Tone", "Level", "Mix" })
                items.push_back ({ name, "50", 0, 0, 0, 0, 0 });
            testing_support::setEditingPatch (model, patch, items);
        }

        // Returns once every request queued before has been sent and answered.
        bool drain()
        {
            CommandRequest request;
            request.code = CommandKey::EnableAudio;
            request.timeoutMs = 5000;
            model.enqueue (request);
            return model.getCommandManager().waitForResult (request) == CommandState::Completed;
        }

        testing_support::DeviceModelRig rig;
        TN& model = *rig.model;
        DevicePatch patch;
    };

    void BM_KnobTurnToPedal (benchmark::State& state)
    {
        PedalRig rig;
        EffectPedalComponent view (rig.model, &rig.patch, 0, 0, 0);
        view.setSize (240, 260);
        auto& knob = view.getKnob (0);
        bool high = false;
        for (auto _ : state)
        {
            const auto received = rig.rig.pedal.getReceivedCount();
            high = ! high;
            knob.setValue (high ? 0.9 : 0.2, juce::sendNotificationSync);
            if (! rig.rig.pedal.waitForReceivedCount (received + 1, 5000))
            {
                state.SkipWithError ("the edit did not reach the pedal");
                break;
            }
            state.PauseTiming();
            const bool drained = rig.drain();
            state.ResumeTiming();
            if (! drained)
            {
                state.SkipWithError ("the pedal did not answer");
                break;
            }
        }
    }
    // Repeated, for the median of the runs.
    BENCHMARK (BM_KnobTurnToPedal)->Unit (benchmark::kMicrosecond)->UseRealTime()->Repetitions (5);

    void BM_PaintPedalView (benchmark::State& state)
    {
        PedalRig rig;
        EffectPedalComponent view (rig.model, &rig.patch, 0, 0, 0);
        view.setSize (240, 260);
        juce::Image image (juce::Image::ARGB, 240, 260, true);
        view.paint (*std::make_unique<juce::Graphics> (image)); // pictures made and cached
        for (auto _ : state)
        {
            juce::Graphics g (image);
            view.paint (g);
            benchmark::DoNotOptimize (image.getPixelAt (120, 60));
        }
    }
    BENCHMARK (BM_PaintPedalView)->Unit (benchmark::kMicrosecond);

    // The chooser over 200 installed effects of 12 categories: its tree (with the placement test of
    // every effect on the unit), its lists and the preselection.
    void BM_ChooserOf200Effects (benchmark::State& state)
    {
        PedalRig rig;
        for (uint32_t i = 0; i < 200; ++i)
            testing_support::installEffect (rig.model, "FX" + std::to_string (i) + ".KF2", ((1 + i % 12) << 24) | (0x3F0 - i),
                                            "Effect " + std::to_string (i), "CATEGORY " + std::to_string (i % 12), {}, 0,
                                            float (i % 40) * 0.5f);
        rig.model.dspCapacity = 100;
        for (auto _ : state)
        {
            EffectPickerComponent chooser (rig.model, driveId, 0);
            benchmark::DoNotOptimize (chooser.getCategoryModel().getRoot().getNumChildren());
        }
    }
    BENCHMARK (BM_ChooserOf200Effects)->Unit (benchmark::kMicrosecond);
}
