// The Effect page's two rebuilds: the installed-effects table over 300 modules (rows read from the
// records, sorted by name, the table refreshed) and the Effect Pool's tree over 500 server modules
// (the value tree, its root item in the tree view and every category opened).
#include "device/TN.h"
#include "library/EffectListComponent.h"
#include "library/EffectPoolItem.h"
#include "library/EffectPoolTree.h"
#include "link/InMemoryMidiBackend.h"
#include "online/KfxEffectStore.h"
#include "sim/EffectFileBuilder.h"
#include "ui/AppFonts.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
    // Ten entries, to match the i % 10 that indexes them in fillRecords.
    const char* const categories[] = { "DYN", "FILTER", "DRIVE", "AMP", "CAB", "MOD", "SFX", "DELAY", "REVERB", "PEDAL" };

    // count records with distinct names, ids over ten categories, a picture and a description.
    void fillRecords (KfxEffectList& list, int count)
    {
        const auto bmp = sim::makeGreyBmp (24, 12, 40);
        for (int i = 0; i < count; ++i)
        {
            auto* effect = list.findOrCreate ("FX" + std::to_string (i) + ".KF2", 1);
            const auto category = static_cast<uint32_t> (i % 10);
            // The top byte holds the category plus one and the low bits hold i, which keeps ids
            // distinct: i = 23 falls in category 3 and gets 0x04000017.
            effect->effectId = ((category + 1) << 24) | static_cast<uint32_t> (i);
            // Spreads the names so that sorting has work to do. 7919 is prime, so no number
            // repeats unless count is a multiple of it. For 300 records the sequence starts 0,
            // 119, 238, 57.
            effect->displayName = "Effect " + std::to_string ((i * 7919) % count);
            effect->categoryName = categories[category];
            effect->description = "A module that does what its name says, with a comment long enough to wrap.";
            effect->dspLoad = static_cast<float> (i % 37);
            effect->useCount = static_cast<uint32_t> (i % 11);
            effect->installState = static_cast<uint32_t> (i % 4);
            // The cast keeps the low eight bits, so the value starts again at 0 with record 256.
            effect->red = static_cast<uint8_t> (i);
            // Each record gets a pixel buffer of its own rather than a share of one picture.
            auto bytes = std::shared_ptr<uint8_t[]> (new uint8_t[bmp.getSize()]);
            std::memcpy (bytes.get(), bmp.getData(), bmp.getSize());
            effect->picture.bmpData = bytes;
            effect->picture.size = bmp.getSize();
        }
    }

    void BM_EffectTableRebuildAndSort (benchmark::State& state)
    {
        // Declared first so that it is destroyed last: JUCE has to be initialised for as long as
        // the components below exist.
        const juce::ScopedJuceInitialiser_GUI gui;
        // The model's configuration holds a pointer to the store, so the store is declared before
        // the model and outlives it.
        KfxEffectStore store;
        TNConfig config;
        config.ports = std::make_shared<InMemoryMidiBackend>();
        config.effectStore = &store;
        TN model (config);
        fillRecords (model.installedEffects, static_cast<int> (state.range (0)));
        model.dspCapacity = 100;

        EffectListComponent table (model, nullptr);
        table.setBounds (0, 0, 900, 600);
        // The sort column is chosen before the loop, so each rebuild sorts by the effect column,
        // ascending.
        table.getHeader().setSortColumnId (EffectListColumn::effect, true);
        for (auto _ : state)
        {
            table.rebuildRows();
            benchmark::DoNotOptimize (table.getRows().data());
        }
        state.counters["rows"] = static_cast<double> (table.getRows().size());
    }
    BENCHMARK (BM_EffectTableRebuildAndSort)->Arg (300)->Unit (benchmark::kMillisecond);

    void BM_EffectPoolTree (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        KfxEffectStore store;
        KfxEffectList offered (store);
        fillRecords (offered, static_cast<int> (state.range (0)));
        juce::UndoManager undo;
        const EffectPoolItem::Context context { &undo, nullptr, getAppFont (juce::Font::bold, 18.0f) };
        juce::TreeView tree;
        tree.setRootItemVisible (false);
        tree.setBounds (0, 0, 256, 400);

        for (auto _ : state)
        {
            tree.setRootItem (nullptr);
            // Taking the snapshot and building the value tree are part of the timed work, along
            // with the items.
            auto root = std::make_unique<EffectPoolItem> (EffectPoolTree::build (offered.snapshot(), 0x6E000010), context);
            tree.setRootItem (root.get());
            for (int i = 0; i < root->getNumSubItems(); ++i)
                root->getSubItem (i)->setOpen (true);
            // Asking for the row count makes the tree view account for the rows of the opened
            // categories.
            benchmark::DoNotOptimize (tree.getNumRowsInTree());
            // A TreeView does not own its root item. It must let go here, before root is destroyed
            // at the end of the pass, or it would keep a dangling pointer.
            tree.setRootItem (nullptr);
        }
    }
    BENCHMARK (BM_EffectPoolTree)->Arg (500)->Unit (benchmark::kMillisecond);
}
