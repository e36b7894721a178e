// From start() to serverInfoReceived against the fixture download server with 200 listed modules:
// with a cold cache (every module downloaded and unpacked) and a warm one (every module read from
// its local file). Each run also reports the peak number of threads of the process.
#include "online/ServerConnection.h"

#include "support/FixtureServer.h"
#include "support/ServerContent.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace
{
    constexpr int listedModules = 200;
    constexpr int serverInfoWaitMs = 120000;
    constexpr int threadSampleMs = 1;
    const std::string archivePath = "/archive/KFXM/";

    // Reads the count from Linux's proc file system. Where that file cannot be opened the result
    // is 0, and the reported peak then stays 0.
    int currentThreadCount()
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        // The label is 8 characters long and stoi skips the white space after it, so "Threads:", a
        // tab and "12" give 12.
        while (std::getline (status, line))
            if (line.rfind ("Threads:", 0) == 0)
                return std::stoi (line.substr (8));
        return 0;
    }

    // Samples the process's thread count while it lives.
    class ThreadPeak
    {
    public:
        ThreadPeak()
            : sampler ([this]
                       {
                           while (! done.load())
                           {
                               // Only the sampler thread writes the peak, so a separate load and
                               // store lose no update. The count includes the sampler itself.
                               peak = std::max (peak.load(), currentThreadCount());
                               // A burst of threads shorter than this pause can be missed.
                               std::this_thread::sleep_for (std::chrono::milliseconds (threadSampleMs));
                           }
                       })
        {
        }
        ~ThreadPeak()
        {
            // The sampler uses this object's members, so it has to end before they are destroyed;
            // the join waits for about one sample at most.
            done = true;
            sampler.join();
        }
        int get() const { return peak.load(); }

    private:
        std::atomic<bool> done { false };
        std::atomic<int> peak { 0 };
        // Declared last because the thread starts as soon as it is constructed and reads both
        // atomics at once.
        std::thread sampler;
    };

    class ServerInfoWaiter : public ConnectionListener
    {
    public:
        void serverInfoReceived() override
        {
            {
                // Setting the flag under the mutex keeps the notice from slipping in between the
                // waiter's check and its sleep.
                const std::scoped_lock lock (mutex);
                received = true;
            }
            arrived.notify_all();
        }

        bool wait()
        {
            std::unique_lock lock (mutex);
            // The predicate is checked before sleeping, so a notice that came before the call
            // returns true at once. False means the wait ran out. The flag is not reset, so a
            // waiter serves one start.
            return arrived.wait_for (lock, std::chrono::milliseconds (serverInfoWaitMs), [this] { return received; });
        }

    private:
        std::mutex mutex;
        std::condition_variable arrived;
        bool received = false;
    };

    testing_support::FixtureServer& server()
    {
        // Both statics are initialised on the first call, in this order, so the content is
        // published once and later calls just return the running server.
        static testing_support::FixtureServer instance;
        static const bool published = []
        {
            // The same module list feeds the effect list and the archives, so each listed module
            // has a zip file to download.
            const std::vector<sim::ListedModel> models { { 0x6E, "VORN R8", testing_support::numberedModules (listedModules) } };
            instance.putText (archivePath + "AppVersion.lst", sim::appVersionJson ("2.0"));
            instance.putText (archivePath + "ModelVersion2.lst", sim::modelVersionJson (0x6E, "3.00"));
            instance.putText (archivePath + "AllKFX3.lst", sim::effectListJson (models));
            instance.putText (archivePath + "news/TN3Newsnav_e.txt", sim::newsJson ("Bench"));
            for (const auto& module : models[0].modules)
                instance.putFile (archivePath + "KFXF3/" + module.baseName() + ".zip", module.archive());
            return true;
        }();
        juce::ignoreUnused (published);
        return instance;
    }

    // One start of a fresh connection (with a store of its own) on the data folder; false when no
    // serverInfoReceived came. The time from start() to it is the iteration's time, when timed.
    bool startOnce (benchmark::State* timed, const juce::File& dataFolder, int& peakThreads)
    {
        // Declared ahead of the connection, which is given a pointer to it, so the store is
        // destroyed after the connection.
        KfxEffectStore store;
        KfxEffectList keeper (store);
        ServerConnection::Config config { server().address(), dataFolder, {} };
        config.effectStore = &store;
        ServerConnection connection (config);
        ServerInfoWaiter waiter;
        // Added before start, or a quick answer could arrive with nobody listening.
        connection.addListener (&waiter);

        bool received = false;
        {
            // The inner scope ends the sampling before the connection is stopped, so threads of
            // the shutdown do not count towards the peak.
            const ThreadPeak peak;
            const auto started = std::chrono::steady_clock::now();
            connection.start();
            received = waiter.wait();
            if (timed != nullptr)
                timed->SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
            // Keeps the highest value over the passes, as the caller hands in the same variable
            // each time.
            peakThreads = std::max (peakThreads, peak.get());
        }
        connection.stop();
        // The waiter is declared after the connection and so destroyed before it; it has to be
        // unregistered first.
        connection.removeListener (&waiter);
        return received;
    }

    void BM_ServerInfoColdCache (benchmark::State& state)
    {
        int peakThreads = 0;
        for (auto _ : state)
        {
            // A folder for each pass keeps modules unpacked in one pass from warming the next.
            const testing_support::TemporaryFolder dataFolder ("tonvara-bench-tn3");
            if (! startOnce (&state, dataFolder.getFile(), peakThreads))
                state.SkipWithError ("no serverInfoReceived");
        }
        state.counters["modules"] = listedModules;
        state.counters["peak_threads"] = peakThreads;
    }

    void BM_ServerInfoWarmCache (benchmark::State& state)
    {
        // A first start downloads every module; the timed ones find them all on disk.
        const testing_support::TemporaryFolder dataFolder ("tonvara-bench-tn3");
        // Kept apart from the reported peak, which would otherwise include the threads of the
        // downloading start.
        int warmUpThreads = 0;
        if (! startOnce (nullptr, dataFolder.getFile(), warmUpThreads))
            state.SkipWithError ("no serverInfoReceived while warming up");

        int peakThreads = 0;
        for (auto _ : state)
            if (! startOnce (&state, dataFolder.getFile(), peakThreads))
                state.SkipWithError ("no serverInfoReceived");
        state.counters["modules"] = listedModules;
        state.counters["peak_threads"] = peakThreads;
    }
}

// With manual time only the span given to SetIterationTime counts, which leaves out publishing the
// fixture content, creating folders and stopping the connection.
BENCHMARK (BM_ServerInfoColdCache)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ServerInfoWarmCache)->UseManualTime()->Unit (benchmark::kMillisecond);
