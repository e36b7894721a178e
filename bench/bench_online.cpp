// Throughput of the effect-file reader on a typical module file, and of the cache writing and
// reading a 1 MiB entry (bytes per second in the report).
#include "online/Cache.h"
#include "online/KfxEffect.h"
#include "online/ServerConnection.h"

#include "sim/EffectFileBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    constexpr size_t cacheEntryBytes = size_t { 1 } << 20;

    // A folder of this run's own (benchmarks of other checkouts may run at the same time).
    const juce::File& benchFolder()
    {
        // Made on the first call and kept for the whole run, so the benchmarks share one folder.
        static const juce::File folder = []
        {
            auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("tonvara-bench-XXXXXX").getFullPathName().toStdString();
            // mkdtemp writes the chosen name over the six X characters in place, which is why
            // pattern is a writable string. If it fails, the result is an empty juce::File.
            return ::mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
        }();
        return folder;
    }

    void setBytes (benchmark::State& state, size_t perIteration)
    {
        // Called after the timing loop, when the iteration count is final. Both factors are
        // widened to 64 bits before multiplying.
        state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (perIteration));
    }

    void BM_ParseEffectFile (benchmark::State& state)
    {
        ServerConnection connection ({ "http://127.0.0.1:9", benchFolder(), {} });
        const auto file = sim::EffectFileBuilder::typical (96, 64, 16).build();
        for (auto _ : state)
        {
            // A new effect for each pass, so no parse starts from the fields filled by the one
            // before.
            KfxEffect effect;
            connection.parseEffectFile (file, &effect);
            benchmark::DoNotOptimize (effect.paramHelp.data());
        }
        setBytes (state, file.getSize());
        state.counters["file_bytes"] = static_cast<double> (file.getSize());
    }

    juce::MemoryBlock entry()
    {
        juce::MemoryBlock bytes (cacheEntryBytes);
        // The cast keeps the low byte of i * 31, a pattern that repeats every 256 bytes: i = 9
        // gives 279, stored as 23.
        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[static_cast<int> (i)] = static_cast<char> (i * 31);
        return bytes;
    }

    void BM_CacheSave (benchmark::State& state)
    {
        const CacheFolder cache (benchFolder().getChildFile ("cache"));
        const auto bytes = entry();
        // The name stays the same, so from the second pass on an entry of that name has already
        // been saved.
        for (auto _ : state)
            benchmark::DoNotOptimize (cache.save ("bench.bin", bytes));
        setBytes (state, cacheEntryBytes);
        cache.getFolder().deleteRecursively();
    }

    void BM_CacheLoad (benchmark::State& state)
    {
        const CacheFolder cache (benchFolder().getChildFile ("cache"));
        // The library may call this function several times to settle the iteration count, and each
        // call ends by deleting the folder, so the entry is written anew each time.
        cache.save ("bench.bin", entry());
        for (auto _ : state)
        {
            juce::MemoryBlock out;
            benchmark::DoNotOptimize (cache.load ("bench.bin", out));
        }
        setBytes (state, cacheEntryBytes);
        benchFolder().deleteRecursively();
    }
}

BENCHMARK (BM_ParseEffectFile);
BENCHMARK (BM_CacheSave);
BENCHMARK (BM_CacheLoad);
