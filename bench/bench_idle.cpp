// What an idle window costs the process on this toolkit: an empty main-window-sized window, shown
// and left alone, with the message loop blocking as the application's does. The figure is the
// floor under the application's own idle cost (bench/idle_cost.sh measures the application); the
// window's repaint timer slows 3 s after its last paint (cmake/JuceIdleWindow.cmake), so the
// stretch begins later than that.
//
// Reported, not limited: counter cpu_pct, the share of one core (getrusage, every thread) over the
// measured stretch. The message loop can run once per process, so the program holds one benchmark.
#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#include <sys/resource.h>

namespace
{
    constexpr int settleMs = 4000;
    constexpr int measureMs = 5000;

    double processCpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        const auto seconds = [] (const timeval& t) { return double (t.tv_sec) + 1e-6 * double (t.tv_usec); };
        return seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }

    // Marks the start of the measured stretch, then its end, and ends the message loop.
    class IdleStretch : private juce::Timer
    {
    public:
        IdleStretch() { startTimer (settleMs); }

        double cpuShare() const { return (cpuEnd - cpuStart) / ((wallEnd - wallStart) / 1000.0); }

    private:
        void timerCallback() override
        {
            if (wallStart == 0.0)
            {
                cpuStart = processCpuSeconds();
                wallStart = juce::Time::getMillisecondCounterHiRes();
                startTimer (measureMs);
                return;
            }
            stopTimer();
            cpuEnd = processCpuSeconds();
            wallEnd = juce::Time::getMillisecondCounterHiRes();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }

        double cpuStart = 0.0, cpuEnd = 0.0, wallStart = 0.0, wallEnd = 0.0;
    };

    void emptyWindowIdle (benchmark::State& state)
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            state.SkipWithError ("no X display (run it under xvfb-run)");
            return;
        }

        juce::DocumentWindow window ("Idle", juce::Colours::black, juce::DocumentWindow::allButtons);
        window.setUsingNativeTitleBar (true);
        window.setSize (1280, 752);
        window.setVisible (true);

        double share = 0.0;
        for (auto _ : state)
        {
            IdleStretch stretch;
            juce::MessageManager::getInstance()->runDispatchLoop();
            share = stretch.cpuShare();
        }
        state.counters["cpu_pct"] = 100.0 * share;
    }
    BENCHMARK (emptyWindowIdle)->Iterations (1)->Unit (benchmark::kSecond);
}
