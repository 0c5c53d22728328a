// The LV2 plug-in as an LV2 host sees it, through JUCE's LV2 hosting: the same plug-in as the VST3 one,
// its notes in the state the host stores, audio, parameters and the window with real keys.
//
// An LV2 host keeps the plug-in's state as RDF: JUCE's LV2 client stores the notes blob (text, zero
// byte, parameter tree) as one string property, in JUCE's own base-64 form, beside the values of the
// control ports; JUCE's LV2 hosting hands the whole state over as Turtle text.

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) would break its headers.
#include "HostedState.h"
#include "LoadedPlugin.h"
#include "Noise.h"
#include "OpenWindow.h"

#include <map>
#include <optional>
#include <set>

using namespace parchwillow::host;
using namespace parchwillow::test;

namespace
{
    /** Where the encoded notes lie in a saved LV2 state: the string after the property whose URI ends
        in "StateString" (a plain search: the state of a 16 MiB note is a 22 MB string). */
    std::optional<std::pair<size_t, size_t>> findEncodedNotes (const std::string& turtle)
    {
        const auto property = turtle.find ("StateString");
        const auto open = property == std::string::npos ? property : turtle.find ('"', property);
        const auto close = open == std::string::npos ? open : turtle.find ('"', open + 1);
        if (close == std::string::npos)
            return std::nullopt;
        return std::pair { open + 1, close - open - 1 };
    }

    /** The notes blob inside a saved LV2 state, or nothing if the state holds none. */
    std::optional<juce::MemoryBlock> notesBlobIn (const std::string& turtle)
    {
        const auto where = findEncodedNotes (turtle);
        juce::MemoryBlock blob;
        if (! where.has_value() || ! blob.fromBase64Encoding (juce::String (turtle.substr (where->first, where->second))))
            return std::nullopt;
        return blob;
    }

    /** A saved LV2 state with its encoded notes replaced, as a host would hand back a state it stored. */
    std::string withEncodedNotes (std::string turtle, const std::string& encoded)
    {
        const auto where = findEncodedNotes (turtle);
        EXPECT_TRUE (where.has_value()) << "no notes in the LV2 state";
        if (where.has_value())
            turtle.replace (where->first, where->second, encoded);
        return turtle;
    }

    std::string withNotesBlob (const std::string& turtle, const juce::MemoryBlock& blob)
    {
        return withEncodedNotes (turtle, blob.toBase64Encoding().toStdString());
    }


    /** LV2 gives parameters no order: a host finds them by name (or URI). */
    juce::AudioProcessorParameter& parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (100) == name)
                return *parameter;
        throw std::runtime_error ("no parameter named " + name.toStdString());
    }

}

class Lv2Plugin : public LoadedPlugin
{
protected:
    void SetUp() override
    {
        plugin = loadFreshInstance (PARCHWILLOW_LV2_BUNDLE);
        ASSERT_NE (plugin, nullptr);
    }

    static std::string stateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return state.toString().toStdString();
    }

    static void restore (juce::AudioPluginInstance& instance, const std::string& turtle)
    {
        instance.setStateInformation (turtle.data(), (int) turtle.size());
    }

    /** The notes blob that the host would store now, taken apart. */
    StateBlob::Parsed saved()
    {
        const auto blob = notesBlobIn (stateOf (*plugin));
        EXPECT_TRUE (blob.has_value()) << "no notes in the LV2 state";
        return StateBlob::parse (blob.value_or (juce::MemoryBlock()));
    }
};

TEST_F (Lv2Plugin, IsTheSamePluginAsTheVst3One)
{
    auto vst3 = loadFreshInstance();
    ASSERT_NE (vst3, nullptr);

    const auto lv2Info = plugin->getPluginDescription(), vst3Info = vst3->getPluginDescription();
    EXPECT_EQ (lv2Info.pluginFormatName, "LV2");
    EXPECT_EQ (lv2Info.fileOrIdentifier, "https://kelmiro.example/plugins/parchwillow");
    EXPECT_EQ (lv2Info.name, vst3Info.name);
    EXPECT_EQ (lv2Info.manufacturerName, vst3Info.manufacturerName);
    EXPECT_EQ (lv2Info.numInputChannels, 2);
    EXPECT_EQ (lv2Info.numOutputChannels, 2);
    EXPECT_FALSE (lv2Info.isInstrument);

    // No MIDI either way, as through VST3: the plug-in's Turtle declares no MIDI event port.
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_FALSE (juce::File (PARCHWILLOW_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString().contains ("MidiEvent"));

    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // The same parameters: names, defaults and values. LV2 gives parameters no
    // order (JUCE's LV2 hosting lists them by URI, with the bypass switch, LV2's "enabled" port, first),
    // so they are matched by name.
    const auto byName = [] (juce::AudioPluginInstance& instance)
    {
        std::map<juce::String, juce::AudioProcessorParameter*> parameters;
        for (auto* parameter : instance.getParameters())
            parameters[parameter->getName (100)] = parameter;
        return parameters;
    };
    const auto lv2Parameters = byName (*plugin), vst3Parameters = byName (*vst3);
    ASSERT_EQ (lv2Parameters.size(), vst3Parameters.size());

    for (const auto& [name, vst3Parameter] : vst3Parameters)
    {
        SCOPED_TRACE (name.toStdString());
        ASSERT_EQ (lv2Parameters.count (name), 1u);
        auto& lv2 = *lv2Parameters.at (name);
        EXPECT_FLOAT_EQ (lv2.getDefaultValue(), vst3Parameter->getDefaultValue());
        EXPECT_FLOAT_EQ (lv2.getValue(), vst3Parameter->getValue());
        // An LV2 host writes a value's text itself ("20" where the plug-in writes "20.00").
        if (vst3Parameter != vst3->getBypassParameter())
        {
            EXPECT_FLOAT_EQ (lv2.getCurrentValueAsText().getFloatValue(),
                             vst3Parameter->getCurrentValueAsText().getFloatValue());
        }
    }
    EXPECT_NE (plugin->getBypassParameter(), nullptr);

    // The parameters' LV2 URIs end in the parameter IDs that saved state and automation are keyed on
    // (JUCE's LV2 hosting names a parameter "des:" and its URI; the bypass switch is the port "enabled").
    std::set<juce::String> ids;
    for (auto* parameter : plugin->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            ids.insert (hosted->getParameterID());
    std::set<juce::String> expectedIds { "sym:enabled" };
    for (auto* id : StateBlob::parameterIds)
        expectedIds.insert ("des:https://kelmiro.example/plugins/parchwillow:" + juce::String (id));
    EXPECT_TRUE (ids == expectedIds);

    vst3->releaseResources();
}

TEST_F (Lv2Plugin, AnInstalledCopyWithTheSameUriIsNotLoaded)
{
    // A user who ran the install command, or installed the package, has a plug-in with the same URI in
    // a folder an LV2 host searches. The tests name their own bundle's folder in LV2_PATH, which an
    // LV2 host searches instead, so they load what they built.
    const auto built = juce::File (PARCHWILLOW_LV2_BUNDLE);
    const auto installed = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                               .getChildFile (".lv2").getChildFile ("ParchwillowInstalled.lv2");
    ASSERT_TRUE (installed.deleteRecursively() && installed.createDirectory());
    ASSERT_TRUE (built.copyDirectoryTo (installed));
    const auto dsp = installed.getChildFile ("dsp.ttl");
    ASSERT_TRUE (dsp.replaceWithText (dsp.loadFileAsString().replace ("doap:name \"Parchwillow\"",
                                                                      "doap:name \"Parchwillow (installed copy)\"")));

    auto instance = loadFreshInstance (PARCHWILLOW_LV2_BUNDLE);
    installed.deleteRecursively();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getPluginDescription().name, "Parchwillow") << "the installed copy was loaded";
    instance->releaseResources();
}

TEST_F (Lv2Plugin, AudioPassesThroughUntouched)
{
    for (int block = 0; block < 4; ++block)
    {
        const auto input = noise (2, 512, 77 + block);
        auto buffer = input;
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "block " << block << " channel " << c;
    }
}

TEST_F (Lv2Plugin, TheStoredStateHoldsTheNotesAndRoundTripsIntoAFreshInstance)
{
    for (const auto& note : StateBlob::notesThatMustRoundTrip())
    {
        SCOPED_TRACE ("note of " + std::to_string (note.size()) + " bytes");
        restore (*plugin, withNotesBlob (stateOf (*plugin), StateBlob::blob (note, StateBlob::tree ({}))));

        // Values set by the host just before the save.
        parameterNamed (*plugin, "Text Red").setValueNotifyingHost (0.37f);
        parameterNamed (*plugin, "Font Size").setValueNotifyingHost (0.5f);
        processOneBlock (*plugin);

        const auto state = stateOf (*plugin);
        const auto blob = notesBlobIn (state);
        ASSERT_TRUE (blob.has_value());
        const auto first = StateBlob::parse (*blob);
        EXPECT_TRUE (first.textBytes == note);
        const auto values = StateBlob::values (first.tree);
        EXPECT_EQ ((float) values.at ("text_r"), (float) StateBlob::grid (37));
        EXPECT_EQ ((float) values.at ("font_size"), 40.0f);

        auto fresh = loadFreshInstance (PARCHWILLOW_LV2_BUNDLE);
        ASSERT_NE (fresh, nullptr);
        restore (*fresh, state);
        processOneBlock (*fresh);
        const auto again = notesBlobIn (stateOf (*fresh));
        ASSERT_TRUE (again.has_value());
        EXPECT_TRUE (*again == *blob) << "the notes blob changed on its way through a fresh instance";
        EXPECT_FLOAT_EQ (parameterNamed (*fresh, "Font Size").getValue(), 0.5f);
        fresh->releaseResources();
    }
}

TEST_F (Lv2Plugin, HostileStatesRestoreAndLeaveAWellFormedSave)
{
    for (const auto& [blob, text] : StateBlob::hostileBlobs())
    {
        SCOPED_TRACE (text);
        restore (*plugin, withNotesBlob (stateOf (*plugin), blob));
        const auto back = saved();
        EXPECT_EQ (back.textBytes, text);

        // As through VST3: the tree keeps its type and holds every parameter at its default.
        EXPECT_TRUE (back.tree.hasType ("P"));
        for (auto* id : StateBlob::parameterIds)
            EXPECT_TRUE (back.tree.getChildWithProperty ("id", id).isValid()) << id;
        for (const auto& [id, value] : StateBlob::values (back.tree))
            EXPECT_EQ ((float) value, (float) StateBlob::defaults().at (id)) << id;
    }

    // A state that is not Turtle at all, and encoded notes whose byte count is negative or more than
    // their characters hold (a damaged session), leave the notes as they were.
    restore (*plugin, withNotesBlob (stateOf (*plugin), StateBlob::blob ("kept", StateBlob::tree ({}))));
    restore (*plugin, "not a state");
    EXPECT_EQ (saved().textBytes, "kept");

    for (const auto* encoded : { "-1.AAAA", "4000000000.AAAA", "99999999999999999999999.A" })
    {
        restore (*plugin, withEncodedNotes (stateOf (*plugin), encoded));
        EXPECT_EQ (saved().textBytes, "kept") << encoded;
    }
}

// A host that reads the parameters back right after a restore (a preset browser, an undo, a
// validator) sees the restored values, whether the plug-in is running or not, and values it set just
// before the restore are not sent on to the plug-in after it. LV2 tells a host the values of a
// plug-in's parameters (patch:Parameter properties, which all of JUCE's are) only in messages from a
// run of the plug-in; no block is processed here until the values have been read.
TEST_F (Lv2Plugin, ARestoreBringsEveryParameterUpToDateBeforeTheNextBlock)
{
    const char* const names[] { "Text Red", "Text Green", "Text Blue", "Background Red", "Background Green",
                                "Background Blue", "Font Size" };
    const float restored[] { 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.25f };
    const float before[]   { 0.9f, 0.8f, 0.1f, 0.05f, 0.95f, 0.15f, 0.75f };

    auto source = loadFreshInstance (PARCHWILLOW_LV2_BUNDLE);
    ASSERT_NE (source, nullptr);
    for (size_t i = 0; i < std::size (names); ++i)
        parameterNamed (*source, names[i]).setValueNotifyingHost (restored[i]);
    processOneBlock (*source);
    const auto state = stateOf (*source);
    source->releaseResources();

    for (const bool running : { true, false })
    {
        SCOPED_TRACE (running ? "a prepared plug-in" : "a plug-in whose resources were released");
        auto target = loadFreshInstance (PARCHWILLOW_LV2_BUNDLE);
        ASSERT_NE (target, nullptr);
        processOneBlock (*target);
        if (! running)
            target->releaseResources();

        for (size_t i = 0; i < std::size (names); ++i)
            parameterNamed (*target, names[i]).setValueNotifyingHost (before[i]);
        restore (*target, state);

        for (size_t i = 0; i < std::size (names); ++i)
            EXPECT_NEAR (parameterNamed (*target, names[i]).getValue(), restored[i], 1.0e-4f) << names[i];

        // And they stay so once the plug-in runs: nothing from before the restore reaches it.
        if (! running)
            target->prepareToPlay (48000.0, 512);
        processOneBlock (*target);
        processOneBlock (*target);
        for (size_t i = 0; i < std::size (names); ++i)
            EXPECT_NEAR (parameterNamed (*target, names[i]).getValue(), restored[i], 1.0e-4f) << names[i] << ", after two blocks";

        const auto values = StateBlob::values (StateBlob::parse (notesBlobIn (stateOf (*target)).value_or (juce::MemoryBlock())).tree);
        EXPECT_EQ ((float) values.at ("text_r"), (float) StateBlob::grid (20));
        EXPECT_EQ ((float) values.at ("bg_b"), (float) StateBlob::grid (70));
        EXPECT_EQ ((float) values.at ("font_size"), 24.0f);
        target->releaseResources();
    }
}

// A validator's order (pluginval's "Plugin state restoration"): the host sets every parameter, saves
// at once with no block processed in between, sets other values and restores the save. LV2 hands the
// plug-in the values a host set only in the plug-in's next run, so the save must run it first.
TEST_F (Lv2Plugin, ASaveRightAfterTheHostSetParametersHoldsThemThoughNoBlockRanInBetween)
{
    const char* const names[] { "Text Red", "Text Green", "Text Blue", "Background Red", "Background Green",
                                "Background Blue", "Font Size" };
    const char* const ids[] { "text_r", "text_g", "text_b", "bg_r", "bg_g", "bg_b", "font_size" };
    const float saved[] { 0.35f, 0.23f, 0.81f, 0.12f, 0.64f, 0.47f, 0.5f };
    const float after[] { 0.9f, 0.8f, 0.1f, 0.05f, 0.95f, 0.15f, 0.75f };

    for (const bool running : { true, false })
    {
        SCOPED_TRACE (running ? "a prepared plug-in" : "a plug-in whose resources were released");
        auto instance = loadFreshInstance (PARCHWILLOW_LV2_BUNDLE);
        ASSERT_NE (instance, nullptr);
        processOneBlock (*instance);
        if (! running)
            instance->releaseResources();

        for (size_t i = 0; i < std::size (names); ++i)
            parameterNamed (*instance, names[i]).setValueNotifyingHost (saved[i]);
        const auto state = stateOf (*instance);

        const auto values = StateBlob::values (StateBlob::parse (notesBlobIn (state).value_or (juce::MemoryBlock())).tree);
        for (size_t i = 0; i + 1 < std::size (ids); ++i)
            EXPECT_EQ ((float) values.at (ids[i]), (float) StateBlob::grid (juce::roundToInt (saved[i] * 100))) << ids[i];
        EXPECT_EQ ((float) values.at ("font_size"), 40.0f);

        for (size_t i = 0; i < std::size (names); ++i)
            parameterNamed (*instance, names[i]).setValueNotifyingHost (after[i]);
        restore (*instance, state);
        for (size_t i = 0; i < std::size (names); ++i)
            EXPECT_NEAR (parameterNamed (*instance, names[i]).getValue(), saved[i], 1.0e-4f) << names[i];
        instance->releaseResources();
    }
}

TEST_F (Lv2Plugin, KeysTypedIntoTheOpenWindowAreInTheStoredStateWhileItIsOpen)
{
    restore (*plugin, withNotesBlob (stateOf (*plugin), StateBlob::blob ("Restored", StateBlob::tree ({}))));

    OpenWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr) << "the LV2 plug-in opened no window";

    ASSERT_TRUE (window.clickToFocus (250, 150)) << "the keyboard focus never reached the plug-in's window";
    ASSERT_TRUE (window.key ("ctrl+End"));
    ASSERT_TRUE (window.type (" in LV2"));

    EXPECT_TRUE (runMessageLoopUntil ([&] { return saved().textBytes == "Restored in LV2"; }))
        << saved().textBytes;
}
