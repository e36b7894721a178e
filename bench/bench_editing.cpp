// Knob edits of the device model against the simulated pedal on in-memory ports: the time from
// EditEffectParam to its message reaching the pedal (the median of the runs is the figure that
// counts), and a burst of edits on one knob with edits of other knobs among them, which must leave
// the knob's last value last on the wire and lose none of the others.
#include "device/PatchImage.h"
#include "device/TN.h"
#include "link/CommandTable.h"
#include "link/InMemoryMidiBackend.h"
#include "link/L7Numbers.h"
#include "link/MessageTemplates.h"
#include "sim/PatchImageBuilder.h"
#include "sim/SimulatedPedal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;
    constexpr auto replyWait = std::chrono::seconds (10);

    // The value reports the pedal receives (unit, parameter, value), with the time each arrived.
    class EditRecorder
    {
    public:
        struct Edit
        {
            std::array<uint32_t, 3> report;
            Clock::time_point arrived;
        };

        // Reads the unit from byte 6, the parameter from byte 7 and the value from byte 8 on. The
        // pedal's ParamChange handler calls it while the benchmark thread waits in waitFor, so
        // both sides share the list under the mutex.
        void record (const SysExMessage& message)
        {
            const auto& body = message.getBytes();
            // The check comes before any byte is read. A message too short to hold the value is
            // dropped without being counted, so a waitFor that depends on it runs to its time
            // limit.
            if (body.size() < 8 + uint32L7Width)
                return;
            // The clock is read before the lock is taken, so waiting for the mutex does not
            // lengthen the measured latency.
            const Edit edit { { body[6], body[7], decodeUINT32_L7 (body.data() + 8) }, Clock::now() };
            {
                const std::scoped_lock lock (mutex);
                edits.push_back (edit);
            }
            changed.notify_all();
        }

        // Counts every edit since the recorder was made, not just new ones, so an edit that
        // arrived before the call satisfies it at once. Gives false after replyWait.
        bool waitFor (size_t count)
        {
            std::unique_lock lock (mutex);
            return changed.wait_for (lock, replyWait, [&] { return edits.size() >= count; });
        }

        // Returns a copy made under the lock, so the caller can walk it while more reports come
        // in.
        std::vector<Edit> all()
        {
            const std::scoped_lock lock (mutex);
            return edits;
        }

    private:
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Edit> edits;
    };

    // A device model with an editing patch of four one-slot effects, wired to a simulated pedal that
    // records every value report and answers the audio switch.
    struct EditingRig
    {
        EditingRig()
            : pedal (ports)
        {
            // The handler is in place before the pedal is plugged in. It captures this, so a rig
            // must stay where it was built. The empty reply list leaves edits unanswered; only
            // flush waits for an answer.
            pedal.addExchange (SysExTemplate::ParamChange, [this] (const SysExMessage& message)
            {
                recorder.record (message);
                return SimulatedPedal::Replies {};
            });
            pedal.plug();

            TNConfig config;
            config.ports = ports;
            config.isEnglish = [] { return true; };
            model = std::make_unique<TN> (std::move (config));
            model->getMidiManager().addListener (&model->getCommandManager());
            // The qualified name calls VornDevice's own Connect, even where TN overrides it.
            model->VornDevice::Connect (nullptr);
            model->effectsPerScreen = 4;

            const auto image = sim::PatchImageBuilder()
                                   .name ("BENCH")
                                   .module (0x01000010)
                                   .module (0x02000020)
                                   .module (0x03000030)
                                   .module (0x04000040)
                                   .values ({ 0, 0, 0, 0, 0, 0, 0, 100, 0, 1, 2, 3 })
                                   .build();
            DevicePatch patch;
            parsePatchImage (image.data(), image.size(), patch, PatchTextLanguage::English);
            // The model is already connected here, so the patch table is replaced under its mutex.
            // Index 0 is the only patch in the table.
            const std::scoped_lock lock (model->patchMutex);
            model->patchTable.patches = { patch };
            model->patchTable.editingIndex = 0;
        }

        // The model goes while the pedal, the recorder and the ports still exist. Member order
        // alone would give the same; the explicit reset keeps it so if members are moved.
        ~EditingRig() { model.reset(); }

        // Returns once everything queued before it has reached the pedal.
        bool flush()
        {
            CommandRequest request;
            request.code = CommandKey::EnableAudio;
            request.timeoutMs = 10000;
            try
            {
                // The request follows the edits through the model, and a failure comes as an
                // exception, which becomes false so that the caller can end its run with an error.
                model->executeAndWait (request);
                return true;
            }
            catch (const std::exception&)
            {
                return false;
            }
        }

        // Declaration order matters: the pedal is constructed from the ports, and the recorder
        // must outlive the pedal whose handler writes to it.
        std::shared_ptr<InMemoryMidiBackend> ports = std::make_shared<InMemoryMidiBackend>();
        EditRecorder recorder;
        SimulatedPedal pedal;
        std::unique_ptr<TN> model;
    };

    void BM_EditEffectParamToTheWire (benchmark::State& state)
    {
        EditingRig rig;
        std::vector<double> latencies;
        size_t sent = 0;
        for (auto _ : state)
        {
            const auto start = Clock::now();
            // The module cycles through the four slots and the value grows by one: with sent at 5,
            // module 1 gets value 5.
            rig.model->EditEffectParam (static_cast<uint8_t> (sent % 4), 0, static_cast<uint32_t> (sent));
            // The increment turns the number of edits before this one into the total to wait for:
            // the first edit carries value 0 and waits for a count of 1.
            if (! rig.recorder.waitFor (++sent))
            {
                state.SkipWithError ("the edit did not reach the pedal");
                break;
            }
            // Only one edit is under way at a time, so the last record is this one. Its time was
            // taken in the handler, which keeps this thread's wake-up out of the figure.
            const auto arrived = rig.recorder.all().back().arrived;
            const auto seconds = std::chrono::duration<double> (arrived - start).count();
            state.SetIterationTime (seconds);
            latencies.push_back (seconds * 1e6);
        }
        if (! latencies.empty())
        {
            std::sort (latencies.begin(), latencies.end());
            // With all 2000 runs these are the sorted entries 1000 and 1980. Both indices stay
            // below the size for any list that is not empty.
            state.counters["median_us"] = latencies[latencies.size() / 2];
            state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
        }
    }

    // 10,000 edits of one knob; every 100th edit turns one of the other knobs.
    void BM_KnobBurst (benchmark::State& state)
    {
        constexpr uint32_t burst = 10000, otherEvery = 100;
        for (auto _ : state)
        {
            state.PauseTiming();
            EditingRig rig;
            state.ResumeTiming();

            std::vector<std::array<uint32_t, 3>> others;
            for (uint32_t i = 0; i < burst; ++i)
            {
                if (i % otherEvery == otherEvery - 1)
                {
                    // Gives modules 1, 2, 3, 1 and so on for i = 99, 199, 299, 399. Module 0 is
                    // left out, so a report from unit 0 can only be the burst knob.
                    const auto module = static_cast<uint8_t> (1 + (i / otherEvery) % 3);
                    rig.model->EditEffectParam (module, 1, i);
                    // Parameter 1 of the call is expected on the wire as parameter 3.
                    others.push_back ({ module, 3, i });
                }
                rig.model->EditEffectParam (0, 0, i);
            }
            // Flushing inside the timed stretch makes the figure cover the sending of the edits,
            // not just their queuing.
            if (! rig.flush())
            {
                state.SkipWithError ("the pedal did not answer");
                break;
            }

            state.PauseTiming();
            const auto edits = rig.recorder.all();
            std::vector<std::array<uint32_t, 3>> arrivedOthers;
            const std::array<uint32_t, 3>* lastKnob = nullptr;
            // The loop variable must be a reference: lastKnob keeps a pointer into edits after the
            // loop ends.
            for (const auto& edit : edits)
            {
                if (edit.report[0] == 0)
                    lastKnob = &edit.report;
                else
                    arrivedOthers.push_back (edit.report);
            }
            // The null test comes first, for a run in which no edit of the knob arrived. The last
            // value must be 9999; the other edits are compared whole and in order, so a duplicate
            // fails too.
            if (lastKnob == nullptr || (*lastKnob)[2] != burst - 1)
                state.SkipWithError ("the knob's last value was not the last on the wire");
            else if (arrivedOthers != others)
                state.SkipWithError ("edits of other knobs were lost or reordered");
            // The calls number 10,100: 10,000 of the knob and 100 of the others. A lower count
            // shows how many knob edits were merged on the way.
            state.counters["on_the_wire"] = static_cast<double> (edits.size());
            state.ResumeTiming();
        }
    }
}

BENCHMARK (BM_EditEffectParamToTheWire)->UseManualTime()->Iterations (2000);
BENCHMARK (BM_KnobBurst)->Unit (benchmark::kMillisecond)->Iterations (3);
