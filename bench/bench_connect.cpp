// The connect handshake of a simulated pedal with 200 patches and 20 effect modules, the server
// listing the modules (their files local): at 3125 B/s (the pedal's USB MIDI speed) and 100 KB/s,
// the time against the wire time of the bytes exchanged ("ratio", target at most 1.10; at 100 KB/s
// on a quiet machine at most 1.05); without a line rate, the process's CPU time per handshake
// ("cpu_ms", target at most 50 ms).
#include "bench/support/OfflineModelRig.h"
#include "device/TN.h"
#include "link/InMemoryMidiBackend.h"
#include "link/TextHelpers.h"
#include "sim/CompletePedal.h"
#include "sim/EffectFileBuilder.h"
#include "sim/PatchImageBuilder.h"
#include "sim/ServerListJson.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr uint32_t patchCount = 200;
    constexpr uint32_t effectCount = 20;
    constexpr uint16_t patchChunkSize = 256;

    // CPU time of all threads of the process together, so the simulated pedal's work counts as
    // well as the model's.
    double processCpuMs()
    {
        timespec now {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
        return double (now.tv_sec) * 1000.0 + double (now.tv_nsec) / 1.0e6;
    }

    // The top byte runs through 1 to 5 and the low part counts up from 0x100, so no two modules
    // share an id: i = 7 gives 0x03000107.
    uint32_t effectIdOf (uint32_t i) { return ((i % 5 + 1) << 24) | (0x100 + i); }
    std::string baseNameOf (uint32_t i) { return "FX" + std::to_string (i); }

    juce::MemoryBlock effectFile (uint32_t i)
    {
        auto builder = sim::EffectFileBuilder::typical (48, 32, 8);
        builder.effectId = effectIdOf (i);
        builder.name = baseNameOf (i);
        return builder.build();
    }

    // The pedal, the server's lists and the device model, on a data folder of their own.
    struct Bench
    {
        Bench()
        {
            auto& server = rig.server;
            std::vector<PedalEffectList::Entry> entries;
            std::vector<std::vector<uint8_t>> files;
            sim::ListedModel listed { SimulatedPedal::vornRSeriesDeviceId, "VORN R8", {} };
            // Each module goes to three places under the same id, name and version: the pedal's
            // effect list, the local effect file and the server's list. The pedal and the local
            // file also get identical bytes.
            for (uint32_t i = 0; i < effectCount; ++i)
            {
                const auto file = effectFile (i);
                const auto* bytes = static_cast<const uint8_t*> (file.getData());
                files.emplace_back (bytes, bytes + file.getSize());
                entries.push_back ({ baseNameOf (i) + ".KF2", "1.00", false, true, effectIdOf (i), {} });
                juce::File (juce::String (server->getEffectFilePath (baseNameOf (i), 100))).replaceWithData (file.getData(), file.getSize());
                listed.modules.push_back ({ baseNameOf (i) + ".KF2", effectIdOf (i), "1.00", {} });
            }
            server->processServerInfo (juce::String (sim::effectListJson ({ listed })), false);

            pedal.setEffects (entries, files);
            PedalPatchData::Layout layout;
            layout.transferChunkSize = patchChunkSize;
            pedal.patches.setLayout (layout);
            std::vector<std::vector<uint8_t>> images;
            for (uint32_t p = 0; p < patchCount; ++p)
            {
                sim::PatchImageBuilder image;
                image.name ("Patch " + std::to_string (p)).englishComment ("A patch of the benchmark");
                for (uint32_t m = 0; m < 4; ++m)
                    image.module (effectIdOf ((p + m) % effectCount));
                images.push_back (image.build());
            }
            pedal.patches.setPatches (std::move (images));
            PedalDeviceData::Support kfx { .groupMask = 1, .levelMask = 3, .levels = {}, .lastByte = 9 };
            kfx.levels.fill (9);
            pedal.data.setKfxSupport (kfx);
            pedal.data.setPatchSupport ({ .groupMask = 1, .levelMask = 1, .levels = {}, .lastByte = 9 });
            // Plugged in once its effects, patches and support data are complete, and before the
            // model is made on the same ports.
            pedal.plug();

            rig.makeModel (ports);
            model->getMidiManager().addListener (&model->getCommandManager());
        }

        // The callback writes to a local that is returned straight away, so it has to run before
        // Connect returns. If it is not called, the result is false.
        bool connect()
        {
            bool connected = false;
            model->Connect ([&connected] (bool ok) { connected = ok; });
            return connected;
        }

        uint64_t bytesExchanged() const { return pedal.pedal.getReceivedByteCount() + pedal.pedal.getSentByteCount(); }

        std::shared_ptr<InMemoryMidiBackend> ports = std::make_shared<InMemoryMidiBackend>();
        CompletePedal pedal { ports };
        bench_support::OfflineModelRig rig { "tonvara-bench-connect" }; // goes before the pedal
        // Another name for the rig's pointer, so it shows the model as soon as makeModel has
        // filled it. It has to follow rig, which it refers to.
        std::unique_ptr<TN>& model = rig.model;
    };

    void BM_ConnectHandshake (benchmark::State& state)
    {
        // A rate of 0 means no line rate; the wire time and the ratio are then left out.
        const auto rate = static_cast<uint32_t> (state.range (0));
        Bench bench;
        bench.pedal.pedal.setLinkRate (rate);

        double wireSeconds = 0, elapsedSeconds = 0, cpuMs = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            // Each handshake starts from a closed link. The disconnect is kept out of the timing,
            // and its bytes out of the wire time, because the byte count is read after it.
            if (bench.model->isConnected())
                bench.model->Disconnect();
            const auto bytesBefore = bench.bytesExchanged();
            state.ResumeTiming();

            const auto cpuBefore = processCpuMs();
            // Timed here as well as by the benchmark, because the ratio needs the elapsed seconds
            // as a number of its own.
            const auto start = std::chrono::steady_clock::now();
            if (! bench.connect())
            {
                state.SkipWithError (("the handshake failed: " + bench.model->getLastError()).c_str());
                break;
            }
            bench.model->setState (DeviceState::Connected);
            elapsedSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            cpuMs += processCpuMs() - cpuBefore;
            // Bytes of both directions share one rate: 6250 bytes at 3125 B/s make 2 seconds, and
            // a handshake of 2.1 seconds then has a ratio of 1.05.
            if (rate > 0)
                wireSeconds += double (bench.bytesExchanged() - bytesBefore) / rate;
        }

        // At least 1, so that a run without a finished iteration does not divide by zero.
        const auto runs = double (std::max<int64_t> (1, state.iterations()));
        state.counters["cpu_ms"] = cpuMs / runs;
        if (rate > 0)
        {
            state.counters["wire_ms"] = 1000.0 * wireSeconds / runs;
            state.counters["ratio"] = elapsedSeconds / wireSeconds;
        }
        // The table is read under the model's own mutex. The counter shows 200 when the last
        // handshake brought in every patch.
        const std::scoped_lock lock (bench.model->patchMutex);
        state.counters["patches"] = double (bench.model->patchTable.patches.size());
    }
}

BENCHMARK (BM_ConnectHandshake)->Arg (0)->Arg (100000)->Arg (3125)->Unit (benchmark::kMillisecond)->UseRealTime();
