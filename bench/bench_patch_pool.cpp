// The Patch Pool on a pool of 10,000 patches in 100 groups: loading the index, and with it the first
// paint of the Patch page (target: at most 200 ms), saving it (at most 50 ms), and importing 1,000
// patch files (at most 1 s).
#include "device/PatchFile.h"
#include "device/PatchImage.h"
#include "device/TN.h"
#include "library/PatchPageComponent.h"
#include "library/PatchPoolComponent.h"
#include "library/PatchPoolItem.h"
#include "library/PatchPoolStore.h"
#include "link/InMemoryMidiBackend.h"
#include "sim/PatchImageBuilder.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // The store schedules saves on the message thread and the view paints: the toolkit is set up
    // once and left for the process's end (a static initialiser object would be shut down after
    // the toolkit's own statics are gone).
    void initialiseToolkit()
    {
        static const bool initialised = [] { juce::initialiseJuce_GUI(); return true; }();
        (void) initialised;
    }

    struct BenchFolder
    {
        BenchFolder() { folder.createDirectory(); }
        ~BenchFolder() { folder.deleteRecursively(); }
        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getNonexistentChildFile ("tonvara-pool-bench", {}, false);
    };

    DevicePatch benchPatch (const std::string& name)
    {
        const auto bytes = sim::typicalPatchImage().name (name).build();
        DevicePatch patch;
        parsePatchImage (bytes.data(), bytes.size(), patch, PatchTextLanguage::English);
        return patch;
    }

    // An index of 100 groups of 100 patches (the files are not needed to load or save it).
    juce::ValueTree largePool()
    {
        juce::ValueTree root (PatchPoolStore::Ids::poolRoot);
        root.setProperty (PatchPoolStore::Ids::name, "root", nullptr).setProperty (PatchPoolStore::Ids::groupCount, 101, nullptr);
        for (int g = 0; g < 100; ++g)
        {
            juce::ValueTree group (PatchPoolStore::Ids::patchGroup);
            group.setProperty (PatchPoolStore::Ids::name, "New Patch Group " + juce::String (g + 1), nullptr);
            for (int p = 0; p < 100; ++p)
            {
                juce::ValueTree patch (PatchPoolStore::Ids::patch);
                patch.setProperty (PatchPoolStore::Ids::name, "Patch " + juce::String (p), nullptr);
                patch.setProperty (PatchPoolStore::Ids::filename, "Patch " + juce::String (p) + "-17670000" + juce::String (g * 100 + p) + ".kptc", nullptr);
                group.appendChild (patch, nullptr);
            }
            root.appendChild (group, nullptr);
        }
        return root;
    }

    void BM_LoadPool (benchmark::State& state)
    {
        initialiseToolkit();
        BenchFolder bench;
        IndexFile::save (bench.folder.getChildFile (PatchPoolStore::indexFileName), largePool());
        juce::UndoManager undo (10, 1);
        PatchPoolStore store (bench.folder, undo, [] { return std::string ("R Series"); }, PatchTextLanguage::English);
        for (auto _ : state)
        {
            const auto outcome = store.load();
            benchmark::DoNotOptimize (outcome);
        }
        if (store.getRoot().getNumChildren() != 100)
            state.SkipWithError ("the pool did not load");
    }

    // The Patch page made over the large index (its pool loads it) and painted once, with one group
    // of the pool open.
    void BM_PatchPageLoadAndFirstPaint (benchmark::State& state)
    {
        initialiseToolkit();
        BenchFolder bench;
        const auto patches = bench.folder.getChildFile ("Patches");
        patches.createDirectory();
        IndexFile::save (patches.getChildFile (PatchPoolStore::indexFileName), largePool());
        TNConfig config;
        config.ports = std::make_shared<InMemoryMidiBackend>();
        config.isEnglish = [] { return true; };
        TN model (std::move (config));
        juce::UndoManager undo (10, 1);
        for (auto _ : state)
        {
            PatchPageComponent page (model, undo, bench.folder, bench.folder.getChildFile ("legacy"));
            page.setBounds (0, 0, 1200, 800);
            auto& pool = page.getPool();
            pool.getRootItem()->getSubItem (0)->setOpen (true);
            const auto image = page.createComponentSnapshot (page.getLocalBounds());
            benchmark::DoNotOptimize (image);
            if (pool.getRootItem()->getNumSubItems() != 100)
                state.SkipWithError ("the pool did not load");
        }
    }

    void BM_SavePool (benchmark::State& state)
    {
        initialiseToolkit();
        BenchFolder bench;
        IndexFile::save (bench.folder.getChildFile (PatchPoolStore::indexFileName), largePool());
        juce::UndoManager undo (10, 1);
        PatchPoolStore store (bench.folder, undo, [] { return std::string ("R Series"); }, PatchTextLanguage::English);
        store.load();
        for (auto _ : state)
            if (! store.save())
                state.SkipWithError ("the save failed");
    }

    void BM_ImportThousandFiles (benchmark::State& state)
    {
        initialiseToolkit();
        BenchFolder bench;
        const auto source = bench.folder.getChildFile ("source");
        source.createDirectory();
        juce::StringArray paths;
        for (int i = 0; i < 1000; ++i)
        {
            const auto file = source.getChildFile ("Patch" + juce::String (i) + ".kptc");
            savePatchFile (file, benchPatch (("P" + juce::String (i)).toStdString()));
            paths.add (file.getFullPathName());
        }

        for (auto _ : state)
        {
            state.PauseTiming();
            const auto patches = bench.folder.getChildFile ("Patches");
            patches.deleteRecursively();
            patches.createDirectory();
            juce::UndoManager undo (10, 1);
            PatchPoolStore store (patches, undo, [] { return std::string ("R Series"); }, PatchTextLanguage::English);
            store.load();
            state.ResumeTiming();

            if (store.importFiles (paths, "Imported", false).size() != 1000)
                state.SkipWithError ("not every file was imported");
        }
    }
}

BENCHMARK (BM_LoadPool)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PatchPageLoadAndFirstPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SavePool)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImportThousandFiles)->Unit (benchmark::kMillisecond)->Iterations (3);
