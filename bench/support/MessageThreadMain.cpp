// The main of the benchmarks that need the toolkit: it runs on the thread that runs the benchmarks
// (their message thread), set up before them and shut down after them.
#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        benchmark::RunSpecifiedBenchmarks();
        juce::DeletedAtShutdown::deleteAll();
    }
    benchmark::Shutdown();
    return 0;
}
