#pragma once

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

/** The benchmarks' main: JUCE's GUI initialised for the whole run, then Google Benchmark. */
inline int runBenchmarks (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
