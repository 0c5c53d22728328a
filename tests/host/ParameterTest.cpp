// The eight parameters as a host sees them: order, names, VST3 IDs, defaults and the value grid.

#include "LoadedPlugin.h"
#include "HostedState.h"

using namespace parchwillow::test;

using HostParameters = LoadedPlugin;

namespace
{
    juce::String vst3IdOf (juce::AudioProcessorParameter& parameter)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter);
        return hosted != nullptr ? hosted->getParameterID() : juce::String();
    }
}

TEST_F (HostParameters, EightInOrderWithNamesIdsAndDefaults)
{
    struct Expected { const char* name; const char* vst3Id; float normalisedDefault; const char* text; };
    const Expected expected[] {
        { "Text Red",         "1270462944", 1.0f,    "1.00" },
        { "Text Green",       "1270462933", 1.0f,    "1.00" },
        { "Text Blue",        "1270462928", 1.0f,    "1.00" },
        { "Background Red",   "3021560",    0.2f,    "0.20" },
        { "Background Green", "3021549",    0.2f,    "0.20" },
        { "Background Blue",  "3021544",    0.2f,    "0.20" },
        { "Font Size",        "607577585",  0.1875f, "20.00" },
        { "Bypass",           "1652125811", 0.0f,    nullptr },
    };

    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 8);

    for (int i = 0; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        auto& p = *parameters[i];
        EXPECT_EQ (p.getName (100), expected[i].name);
        EXPECT_EQ (vst3IdOf (p), expected[i].vst3Id);
        EXPECT_FLOAT_EQ (p.getValue(), expected[i].normalisedDefault);
        EXPECT_FLOAT_EQ (p.getDefaultValue(), expected[i].normalisedDefault);
        EXPECT_TRUE (p.isAutomatable());

        if (expected[i].text != nullptr)
        {
            EXPECT_EQ (p.getCurrentValueAsText(), expected[i].text);
        }
    }

    auto& bypass = *parameters[7];
    EXPECT_EQ (plugin->getBypassParameter(), &bypass);
    EXPECT_EQ (bypass.getNumSteps(), 2);   // a VST3 step count of 1: off and on
    EXPECT_FALSE (bypass.isMetaParameter());
}

TEST_F (HostParameters, HostValuesSnapToTheHundredthGrid)
{
    // The text shows two decimals whether or not the value was snapped; the saved value shows the snap.
    struct Case { int index; float normalised; const char* text; const char* id; double stored; };
    const Case cases[] {
        { 6, 0.123456f, "15.90", "font_size", 15.9f },   // 8 + 64 x 0.123456 = 15.90118
        { 6, 1.0f,      "72.00", "font_size", 72.0f },
        { 6, 0.0f,      "8.00",  "font_size", 8.0f },
        { 0, 0.498f,    "0.50",  "text_r",    0.5f },
        { 3, 0.004f,    "0.00",  "bg_r",      0.0f },
        { 4, 0.2049f,   "0.20",  "bg_g",      StateBlob::grid (20) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.normalised, 6).toStdString());
        auto& p = parameter (c.index);
        p.setValueNotifyingHost (c.normalised);

        // Let the change travel to the plug-in's processor as a host does, in the next process call.
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);

        EXPECT_EQ (p.getCurrentValueAsText(), c.text);
        const auto saved = savedBlob (*plugin);
        EXPECT_EQ ((float) StateBlob::values (saved.tree).at (c.id), (float) c.stored);
    }
}
