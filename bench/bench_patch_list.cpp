// The patch list with 500 patches: rebuilding its rows and painting what is on screen (target: at most
// 5 ms), and moving 10 rows among the 500, model side (target: at most 1 ms).
#include "bench/support/OfflineModelRig.h"
#include "device/TN.h"
#include "library/PatchListComponent.h"
#include "library/PatchReorder.h"
#include "link/InMemoryMidiBackend.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr uint32_t patchCount = 500;

    std::vector<DevicePatch> patchList()
    {
        std::vector<DevicePatch> patches (patchCount);
        for (uint32_t i = 0; i < patchCount; ++i)
        {
            auto& patch = patches[i];
            patch.number = i;
            patch.name = "Patch" + std::to_string (i);
            patch.comment = "A comment of a typical length for patch " + std::to_string (i) + ", on two lines.";
            // The ids mix ordinary values with 0 and 1; a 1 marks the second slot of a two-slot
            // effect.
            patch.effectIds = { 0x01000010, 0x02000020, 0, 0x05000001, 1 };
            patch.modules.resize (4);
            for (auto& module : patch.modules)
                module.params.assign (19, 0);
            // Patches 0, 7, 14 and so on up to 497 name a required effect: 72 of the 500.
            if (i % 7 == 0)
                patch.requiredEffectIds = { 0x01000099 };
        }
        return patches;
    }

    // A device model that holds 500 patches and counts as connected, without a pedal.
    struct Model
    {
        Model()
        {
            rig.makeModel (std::make_shared<InMemoryMidiBackend>());
            {
                // The table is filled under its mutex, and the inner scope releases it before
                // setState is called.
                const std::scoped_lock lock (model->patchMutex);
                // 100 patches to a bank and 10 to a group spread the 500 over 5 banks, so one
                // digit is enough for each part. By division, patch 437 falls in bank 4, group 3,
                // position 7.
                model->patchTable.patchesPerBank = 100;
                model->patchTable.patchesPerGroup = 10;
                model->patchTable.bankStyle = PatchTable::decimal;
                model->patchTable.groupStyle = PatchTable::decimal;
                model->patchTable.positionStyle = PatchTable::decimal;
                model->patchTable.bankWidth = 1;
                model->patchTable.groupWidth = 1;
                model->patchTable.positionWidth = 1;
                model->patchTable.patches = patchList();
            }
            model->setState (DeviceState::Connected);
        }

        bench_support::OfflineModelRig rig { "tonvara-bench-patch-list" };
        // Bound while the pointer is still null; being a reference, it sees the model that
        // makeModel stores later. It must stay below rig, which has to be constructed first.
        std::unique_ptr<TN>& model = rig.model;
    };

    void BM_PatchListRefreshAndPaint (benchmark::State& state)
    {
        // Declared first so that it is destroyed last, after the list and the model that rely on
        // the toolkit.
        const juce::ScopedJuceInitialiser_GUI gui;
        Model bench;
        PatchListComponent list (false, *bench.model);
        // Tall enough for the header and ten rows.
        list.setSize (720, PatchListComponent::headerHeight + PatchListComponent::rowHeightPixels * 10);
        juce::Image canvas (juce::Image::ARGB, list.getWidth(), list.getHeight(), true);
        // Moves to the middle of the list, so the painted rows are not the first ones.
        list.scrollToEnsureRowIsOnscreen (250);

        for (auto _ : state)
        {
            list.refreshRows();
            juce::Graphics g (canvas);
            list.paintEntireComponent (g, false);
        }
        // Guards against reporting a good time for a list that is empty or cut short.
        if (list.getNumRows() != static_cast<int> (patchCount))
            state.SkipWithError ("the list does not show every patch");
    }
    BENCHMARK (BM_PatchListRefreshAndPaint)->Unit (benchmark::kMillisecond);

    void BM_ReorderTenOfFiveHundred (benchmark::State& state)
    {
        const auto patches = patchList();
        // Ascending rows, five below the target 200 and five above, with single rows, the runs 40
        // to 42 and 250 to 251, and the last row, 499.
        const std::vector<int> rows { 3, 40, 41, 42, 120, 250, 251, 333, 470, 499 };
        for (auto _ : state)
        {
            // The source list is const, so each pass starts from the same order.
            auto reordered = reorderPatches (patches, rows, 200);
            benchmark::DoNotOptimize (reordered);
        }
    }
    BENCHMARK (BM_ReorderTenOfFiveHundred)->Unit (benchmark::kMicrosecond);
}
