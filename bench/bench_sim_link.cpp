// Round trips of the identity exchange between the MIDI manager and the simulated pedal on
// in-memory ports, at the line rates the benchmarks of the device operations use: unlimited,
// 100 KB/s and 3125 B/s (the pedal's USB MIDI speed).
#include "link/Constants.h"
#include "link/InMemoryMidiBackend.h"
#include "link/MidiManager.h"
#include "sim/SimulatedPedal.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

namespace
{
    // Counts the replies that reach the host.
    class ReplyCounter : public juce::MidiInputCallback
    {
    public:
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override
        {
            const std::scoped_lock lock (mutex);
            ++count;
            arrived.notify_all();
        }

        bool waitFor (size_t wanted)
        {
            std::unique_lock lock (mutex);
            return arrived.wait_for (lock, std::chrono::seconds (5), [&] { return count >= wanted; });
        }

    private:
        std::mutex mutex;
        std::condition_variable arrived;
        size_t count = 0;
    };

    void BM_IdentityRoundTrip (benchmark::State& state)
    {
        auto ports = std::make_shared<InMemoryMidiBackend>();
        SimulatedPedal pedal (ports);
        pedal.setLinkRate (static_cast<uint32_t> (state.range (0)));
        pedal.plug();

        MidiManager manager (acceptedPortNames, ports);
        ReplyCounter replies;
        manager.addListener (&replies);
        manager.connect();

        const uint8_t request[] { 0x7E, 0x00, 0x06, 0x01 };
        const auto message = juce::MidiMessage::createSysExMessage (request, sizeof request);
        size_t sent = 0;
        for (auto _ : state)
        {
            manager.sendMessage (message);
            if (! replies.waitFor (++sent))
            {
                state.SkipWithError ("the pedal did not answer");
                break;
            }
        }
        manager.disconnect();
        state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * (6 + 15));
    }
}

BENCHMARK (BM_IdentityRoundTrip)->Arg (0)->Arg (100000)->Arg (3125)->UseRealTime();
