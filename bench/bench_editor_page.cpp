// The editor page: rebuilding the strip, the pedal views and the header from a nine-slot editing
// patch, and an editingPatchChanged notification until the page has been painted again.
//
// Limits: the rebuild at most 5 ms, the notification to the repainted page at most 16 ms.
#include "device/TN.h"
#include "editor/EditorPageComponent.h"
#include "support/DeviceModelFixture.h"
#include "support/EditingModel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace
{
    // A page over a patch whose nine effects are all installed in the model, built up to the point
    // where no earlier notification is left for the timed loops to handle.
    struct PageRig
    {
        PageRig()
        {
            DevicePatch patch;
            for (uint32_t m = 0; m < 9; ++m)
            {
                // Each slot has an effect of its own, with ids from 0x01000010 to 0x01000018.
                const uint32_t id = 0x01000010 + m;
                testing_support::installEffect (model, "FX" + std::to_string (m) + ".KF2", id, "Effect " + std::to_string (m),
                                                "DRIVE", std::vector<KfxParamRange> (6, KfxParamRange { 100, 0, 0, 0 }), 0, 5.0f);
                PatchModule module;
                module.effectId = id;
                module.params = { 10, 20, 30, 40, 50, 60 };
                // The modules and effectIds lists grow together, so index m means the same slot in
                // both; moduleCount below has to match their length.
                patch.modules.push_back (module);
                patch.effectIds.push_back (id);
            }
            patch.moduleCount = 9;
            patch.name = "NINE";
            std::vector<DisplayItem> items;
            for (const char* name : { "Gain", "Tone", "Level", "Mix" })
                items.push_back ({ name, "50", 0, 0, 0, 0, 0 });
            testing_support::setEditingPatch (model, patch, items);
            model.dspCapacity = 100;

            page = std::make_unique<EditorPageComponent> (model, folder.getChildFile ("Clipboard"));
            page->setSize (1600, 900);
            // The rows are refreshed before one is selected, and the flush comes last so that
            // notifications raised by the setup are not charged to the first timed pass.
            page->getPatchList().refreshRows();
            page->selectEditingPatchRow (true);
            page->flushNotifications();
        }

        // The page was given a path inside the folder, so it is destroyed before the folder is
        // deleted.
        ~PageRig()
        {
            page.reset();
            folder.deleteRecursively();
        }

        testing_support::DeviceModelRig rig;
        TN& model = *rig.model;
        // createTempFile only picks an unused name; it creates nothing on disk.
        juce::File folder = juce::File::createTempFile ("editor-page-bench");
        std::unique_ptr<EditorPageComponent> page;
    };

    void rebuildNineSlotPatch (benchmark::State& state)
    {
        PageRig rig;
        for (auto _ : state)
        {
            rig.page->rebuildFromEditingPatch();
            benchmark::DoNotOptimize (rig.page->getPedals().size());
        }
        // Checked once after the loop, which keeps the comparison out of the timing.
        if (rig.page->getPedals().size() != 9)
            state.SkipWithError ("the rebuild did not make nine views");
    }
    BENCHMARK (rebuildNineSlotPatch)->Unit (benchmark::kMillisecond);

    void editingPatchChangedToRepaintedPage (benchmark::State& state)
    {
        PageRig rig;
        juce::Image canvas (juce::Image::ARGB, rig.page->getWidth(), rig.page->getHeight(), true);
        for (auto _ : state)
        {
            rig.page->editingPatchChanged();
            // No message loop runs between these calls, so the pending notification is handled
            // here; without the flush, the paint could show the page as it was before the change.
            rig.page->flushNotifications();
            juce::Graphics g (canvas);
            // Paints the page with its child components straight into the image, so no window has
            // to be on screen.
            rig.page->paintEntireComponent (g, true);
        }
    }
    BENCHMARK (editingPatchChangedToRepaintedPage)->Unit (benchmark::kMillisecond);
}
