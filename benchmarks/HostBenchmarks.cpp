// Parchwillow and the bare baseline plug-in side by side, loaded from their bundles and driven
// through the VST3 boundary with JUCE's hosting, as a host drives them.

#include "OpenWindow.h"
#include "PluginHost.h"

#include "BenchmarkMain.h"

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>
#include <vector>

namespace
{
    const juce::File parchwillowBundle { PARCHWILLOW_VST3_BUNDLE };
    const juce::File baselineBundle    { BASELINE_VST3_BUNDLE };

    std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, benchmark::State& state)
    {
        juce::String error;
        auto plugin = parchwillow::host::loadBundle (bundle, error);
        if (plugin == nullptr)
            state.SkipWithError (error.toRawUTF8());
        return plugin;
    }

    /** The heap memory the process has in use, in bytes. Unlike the resident set, it does not depend
        on whether the allocator could reuse memory that other cases freed before. */
    double heapBytesInUse()
    {
        const auto info = mallinfo2();
        return (double) (info.uordblks + info.hblkhd);
    }

    /** Component state for a plug-in holding `bytes` of notes: the text then a zero, as Parchwillow saves it. */
    juce::MemoryBlock noteOfSize (size_t bytes)
    {
        static const char words[] = "the quick brown fox jumps over the lazy dog\n";
        juce::MemoryBlock block (bytes + 1, true);
        auto* data = static_cast<char*> (block.getData());
        for (size_t i = 0; i < bytes; ++i)
            data[i] = words[i % (sizeof (words) - 1)];
        return block;
    }
}

//==============================================================================
/** Heap memory added by each of 50 instances (after a first one has loaded the module), and by each
    of 10 instances holding a 1 MiB note. Memory is not time: the figure is a counter, measured once. */
static void MemoryPerInstance (benchmark::State& state, const juce::File* bundle, size_t noteBytes)
{
    auto first = load (*bundle, state);
    const int count = noteBytes == 0 ? 50 : 10;
    const auto note = noteOfSize (noteBytes);
    double added = 0;

    for (auto _ : state)
    {
        const auto before = heapBytesInUse();
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        for (int i = 0; i < count; ++i)
        {
            instances.push_back (load (*bundle, state));
            if (noteBytes > 0 && instances.back() != nullptr)
                parchwillow::host::setComponentState (*instances.back(), note);
        }
        added = (heapBytesInUse() - before) / count;
    }

    state.counters["bytes_per_instance"] = added;
}
BENCHMARK_CAPTURE (MemoryPerInstance, parchwillow, &parchwillowBundle, 0)->Iterations (1)->Repetitions (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (MemoryPerInstance, baseline, &baselineBundle, 0)->Iterations (1)->Repetitions (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (MemoryPerInstance, parchwillow_1MiB_note, &parchwillowBundle, 1 << 20)->Iterations (1)->Repetitions (1)->Unit (benchmark::kMillisecond);

//==============================================================================
static void Instantiate (benchmark::State& state, const juce::File* bundle)
{
    // One instance stays loaded, as in a project, so each step measures an instance, not the module.
    auto resident = load (*bundle, state);

    for (auto _ : state)
    {
        auto plugin = load (*bundle, state);
        benchmark::DoNotOptimize (plugin.get());
        plugin.reset();
    }
}
BENCHMARK_CAPTURE (Instantiate, parchwillow, &parchwillowBundle)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (Instantiate, baseline, &baselineBundle)->Unit (benchmark::kMicrosecond);

/** 64 instances made, as in a project with the plug-in on 64 tracks, then released. */
static void SixtyFourInstances (benchmark::State& state, const juce::File* bundle)
{
    auto resident = load (*bundle, state);

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        for (int i = 0; i < 64; ++i)
            instances.push_back (load (*bundle, state));
        instances.clear();
    }
}
BENCHMARK_CAPTURE (SixtyFourInstances, parchwillow, &parchwillowBundle)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SixtyFourInstances, baseline, &baselineBundle)->Unit (benchmark::kMillisecond);

/** An open window left alone for two seconds, the message loop run as a host's event loop runs it
    (waiting on its file descriptors): the process's CPU time in that while, as a share of one core,
    and how often its threads were woken (context switches), per second. The time column is the
    wall time of the two seconds. */
static void IdleOpenWindow (benchmark::State& state, const juce::File* bundle)
{
    auto plugin = load (*bundle, state);
    if (plugin == nullptr)
        return;

    parchwillow::host::OpenWindow window (*plugin);
    double cpuShare = 0, wakeupsPerSecond = 0;

    for (auto _ : state)
    {
        rusage before {}, after {};
        getrusage (RUSAGE_SELF, &before);
        const auto started = juce::Time::getMillisecondCounterHiRes();

        while (juce::Time::getMillisecondCounterHiRes() - started < 2000)
            juce::detail::dispatchNextMessageOnSystemQueue (false);

        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        getrusage (RUSAGE_SELF, &after);
        const auto cpu = [] (const rusage& r) { return (double) (r.ru_utime.tv_sec + r.ru_stime.tv_sec)
                                                     + (double) (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1.0e6; };
        cpuShare = (cpu (after) - cpu (before)) / seconds;
        wakeupsPerSecond = (double) ((after.ru_nvcsw + after.ru_nivcsw) - (before.ru_nvcsw + before.ru_nivcsw)) / seconds;
    }

    state.counters["cpu_share"] = cpuShare;
    state.counters["wakeups_per_s"] = wakeupsPerSecond;
}
BENCHMARK_CAPTURE (IdleOpenWindow, parchwillow, &parchwillowBundle)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (IdleOpenWindow, baseline, &baselineBundle)->Iterations (1)->Unit (benchmark::kMillisecond);

//==============================================================================
static void Process (benchmark::State& state, const juce::File* bundle)
{
    auto plugin = load (*bundle, state);
    if (plugin == nullptr)
        return;

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, std::sin ((float) i * 0.01f * (float) (ch + 1)));

    for (auto _ : state)
    {
        plugin->processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE (Process, parchwillow, &parchwillowBundle);
BENCHMARK_CAPTURE (Process, baseline, &baselineBundle);

/** `process` with a host play head that moves on with every block, as during playback. Parchwillow
    reads each block's position for its time stamps while its window is open. */
static void ProcessWithPlayHead (benchmark::State& state, const juce::File* bundle, bool windowOpen)
{
    struct MovingPlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSamples (samples);
            info.setTimeInSeconds ((double) samples / 48000.0);
            info.setBpm (120.0);
            info.setPpqPosition ((double) samples / 24000.0);
            info.setPpqPositionOfLastBarStart (std::floor ((double) samples / 96000.0) * 4.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setIsPlaying (true);
            return info;
        }

        juce::int64 samples = 0;
    } playHead;

    auto plugin = load (*bundle, state);
    if (plugin == nullptr)
        return;

    plugin->setPlayHead (&playHead);
    std::unique_ptr<juce::AudioProcessorEditor> window (windowOpen ? plugin->createEditorIfNeeded() : nullptr);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();

    for (auto _ : state)
    {
        plugin->processBlock (buffer, midi);
        playHead.samples += 512;
        benchmark::ClobberMemory();
    }

    window.reset();
    plugin->setPlayHead (nullptr);
}
BENCHMARK_CAPTURE (ProcessWithPlayHead, parchwillow, &parchwillowBundle, false);
BENCHMARK_CAPTURE (ProcessWithPlayHead, baseline, &baselineBundle, false);
BENCHMARK_CAPTURE (ProcessWithPlayHead, parchwillow_window_open, &parchwillowBundle, true);
BENCHMARK_CAPTURE (ProcessWithPlayHead, baseline_window_open, &baselineBundle, true);

/** The limit for a pass-through: copying the same two channels of 512 frames. */
static void CopyStereoBlock (benchmark::State& state)
{
    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    in.clear();
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::memcpy (out.getWritePointer (ch), in.getReadPointer (ch), 512 * sizeof (float));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (CopyStereoBlock);

//==============================================================================
static void SaveState (benchmark::State& state)
{
    auto plugin = load (parchwillowBundle, state);
    if (plugin == nullptr)
        return;

    const auto bytes = (size_t) state.range (0);
    parchwillow::host::setComponentState (*plugin, noteOfSize (bytes));

    for (auto _ : state)
        benchmark::DoNotOptimize (parchwillow::host::getComponentState (*plugin));

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes);
}
BENCHMARK (SaveState)->Arg (1 << 10)->Arg (100 << 10)->Arg (1 << 20)->Arg (4 << 20)->Arg (16 << 20)->Unit (benchmark::kMicrosecond);

/** Restores a saved note of `state.range (0)` bytes through a host stream of the given kind. */
static void timeRestore (benchmark::State& state, parchwillow::host::HostStream stream)
{
    auto plugin = load (parchwillowBundle, state);
    if (plugin == nullptr)
        return;

    const auto bytes = (size_t) state.range (0);
    parchwillow::host::setComponentState (*plugin, noteOfSize (bytes));
    const auto saved = parchwillow::host::getComponentState (*plugin);

    for (auto _ : state)
        benchmark::DoNotOptimize (parchwillow::host::setComponentState (*plugin, saved, stream));

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes);
}

static void RestoreState (benchmark::State& state)
{
    timeRestore (state, {});
}
BENCHMARK (RestoreState)->Arg (1 << 10)->Arg (100 << 10)->Arg (1 << 20)->Arg (4 << 20)->Arg (16 << 20)->Unit (benchmark::kMicrosecond);

/** The same through a stream that tells its size, as Ardour's does: JUCE then reads the state in one
    piece into a block of that size. The stream above does not (Qtractor's does not either), and
    JUCE reads it 4 KiB at a time through a buffer of its own. */
static void RestoreStateFromASizedStream (benchmark::State& state)
{
    parchwillow::host::HostStream sized;
    sized.sizeable = true;
    timeRestore (state, sized);
}
BENCHMARK (RestoreStateFromASizedStream)->Arg (1 << 20)->Arg (16 << 20)->Unit (benchmark::kMicrosecond);

/** A hostile state of about `bytes`: a note "x", then properties with distinct names and no value,
    all on one node (`perNode` 0) or `perNode` on each of many children. Every name that a reader
    accepts costs a sorted insert into JUCE's string pool, and each property set on a node scans
    the ones the node already has. */
static juce::MemoryBlock distinctNamesOfSize (size_t bytes, int perNode)
{
    constexpr int bytesPerName = 10;   // eight characters, the terminator, an empty value
    const auto numNames = (int) (bytes / bytesPerName);

    juce::MemoryOutputStream out;
    out.write ("x\0P\0", 4);

    const auto writeNames = [&out] (int first, int count)
    {
        out.writeCompressedInt (count);
        for (int i = first; i < first + count; ++i)
        {
            char name[16];   // "n" and seven digits, and the zero that ends a name in the tree
            std::snprintf (name, sizeof (name), "n%07d", i);
            out.write (name, 9);
            out.writeCompressedInt (0);
        }
    };

    if (perNode == 0)
    {
        writeNames (0, numNames);
        out.writeCompressedInt (0);   // no children
    }
    else
    {
        out.writeCompressedInt (0);   // the root has no properties, and a child for each group
        out.writeCompressedInt (numNames / perNode);
        for (int first = 0; first + perNode <= numNames; first += perNode)
        {
            out.write ("C\0", 2);
            writeNames (first, perNode);
            out.writeCompressedInt (0);
        }
    }

    return out.getMemoryBlock();
}

static void RestoreDistinctNames (benchmark::State& state)
{
    auto plugin = load (parchwillowBundle, state);
    if (plugin == nullptr)
        return;

    const auto bytes = (size_t) state.range (0);
    const auto crafted = distinctNamesOfSize (bytes, (int) state.range (1));

    for (auto _ : state)
        benchmark::DoNotOptimize (parchwillow::host::setComponentState (*plugin, crafted));

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes);
}
BENCHMARK (RestoreDistinctNames)->Args ({ 4 << 20, 0 })->Args ({ 4 << 20, 256 })->Unit (benchmark::kMillisecond);

/** What the bytes of a state cost to move at all: one memcpy of them. */
static void Memcpy (benchmark::State& state)
{
    const auto bytes = (size_t) state.range (0);
    std::vector<char> from (bytes, 'x'), to (bytes);

    for (auto _ : state)
    {
        std::memcpy (to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes);
}
BENCHMARK (Memcpy)->Arg (1 << 10)->Arg (10 << 10)->Arg (100 << 10)->Arg (1 << 20)->Arg (4 << 20)->Arg (16 << 20)->Unit (benchmark::kMicrosecond);

//==============================================================================
int main (int argc, char** argv)
{
    return runBenchmarks (argc, argv);
}
