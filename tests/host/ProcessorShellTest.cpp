// What a host sees of the processor shell: identity, buses, audio, programs, latency.

#include "LoadedPlugin.h"
#include "Noise.h"

using parchwillow::test::noise;

using ProcessorShell = LoadedPlugin;

// The expected strings are exact, so a change of name, maker, category or version number in the
// plug-in has to be made here as well.
TEST_F (ProcessorShell, IdentityAsTheHostReadsIt)
{
    const auto info = plugin->getPluginDescription();
    EXPECT_EQ (info.name, "Parchwillow");
    EXPECT_EQ (info.descriptiveName, "Parchwillow");
    EXPECT_EQ (info.manufacturerName, "Kelmiro");
    EXPECT_EQ (info.version, "1.0.0");
    EXPECT_EQ (info.category, "Fx");
    EXPECT_FALSE (info.isInstrument);
    EXPECT_EQ (plugin->getName(), "Parchwillow");
}

TEST_F (ProcessorShell, OneStereoBusEachWayAndNoMidi)
{
    // The counts are asserted, not just expected, because the lines below dereference bus 0 of
    // each direction, and getBus gives a null pointer for a bus that does not exist.
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());
    EXPECT_TRUE (plugin->getBus (false, 0)->isEnabled());
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

TEST_F (ProcessorShell, AcceptsAnyLayoutWhileInactive)
{
    using Set = juce::AudioChannelSet;
    // Input and output as pairs: the first four match, the last three differ, so both widening
    // (mono to stereo) and narrowing (5.1 to mono) must be accepted.
    const std::pair<Set, Set> layouts[] {
        { Set::mono(),                 Set::mono() },
        { Set::stereo(),               Set::stereo() },
        { Set::create5point1(),        Set::create5point1() },
        { Set::create7point1(),        Set::create7point1() },
        { Set::mono(),                 Set::stereo() },
        { Set::stereo(),               Set::create5point1() },
        { Set::create5point1(),        Set::mono() },
    };

    // JUCE lets the bus layout change only while the processor is not prepared to play, so the
    // resources are released before the first change.
    plugin->releaseResources();

    for (const auto& [in, out] : layouts)
    {
        SCOPED_TRACE ((in.getDescription() + " -> " + out.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);

        // Acceptance alone is not enough: both buses are read back, since each pass starts from
        // the layout that the one before it left.
        EXPECT_TRUE (plugin->setBusesLayout (layout));
        EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), in);
        EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), out);
    }
}

namespace
{
    // Compares bit patterns, not values: 0.0 and -0.0 count as different, and a NaN equals another
    // with the same bits.
    bool sampleIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // The sizes must agree first, or the memcmp below could read past the end of the smaller
        // buffer.
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }
}

TEST_F (ProcessorShell, StereoSignalPassesSampleIdenticalWithBypassOffAndOn)
{
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    // Off, on and off again, so that leaving bypass is covered as well as entering it.
    for (const float bypassValue : { 0.0f, 1.0f, 0.0f })
    {
        SCOPED_TRACE ("bypass " + std::to_string (bypassValue));
        bypass->setValueNotifyingHost (bypassValue);

        // Several blocks, so that the bypass change has certainly reached the plug-in.
        for (int block = 0; block < 4; ++block)
        {
            const auto input = noise (2, 512, 1234 + block);
            // processBlock works in place, so the input is kept apart for the comparison.
            auto buffer = input;
            juce::MidiBuffer midi;
            plugin->processBlock (buffer, midi);

            EXPECT_TRUE (sampleIdentical (buffer, input));
            EXPECT_TRUE (midi.isEmpty());
        }

        // Exact comparison is sound here, as 0 and 1 have exact float values.
        EXPECT_EQ (bypass->getValue(), bypassValue);
    }
}

TEST_F (ProcessorShell, NoLatencyNoTailNoDoublePrecision)
{
    // Zero latency agrees with the pass-through test above, where each sample comes out at the
    // index it went in.
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugin->supportsDoublePrecisionProcessing());
}
