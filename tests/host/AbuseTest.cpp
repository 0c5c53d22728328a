// Hosts that push a plug-in hard: odd or huge states, many editors, odd block sizes and layouts.

#include "LoadedPlugin.h"
#include "HostedState.h"
#include "MessageLoop.h"
#include "Noise.h"
#include "OpenWindow.h"

#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>

using namespace parchwillow::host;
using namespace parchwillow::test;

class HostAbuse : public LoadedPlugin
{
protected:
    StateBlob::Parsed saved() { return savedBlob (*plugin); }

    void restore (const juce::MemoryBlock& state) { parchwillow::host::setComponentState (*plugin, state); }
};

TEST_F (HostAbuse, OddStatesNeitherCrashNorLoseTheNotes)
{
    const auto known = StateBlob::blob ("known notes", StateBlob::tree ({ { "font_size", 30.0 } }));
    const auto trailerOnly = StateBlob::withTrailer ({}, false);
    auto truncatedTrailer = known;
    truncatedTrailer.append (trailerOnly.getData(), trailerOnly.getSize() - 4);

    struct Case { const char* name; juce::MemoryBlock state; std::string text; };
    const Case cases[] {
        { "0 bytes",           {},                           "known notes" },
        { "1 byte",            StateBlob::bytes ("x"),       "x" },
        { "only the trailer",  trailerOnly,                  "known notes" },
        { "truncated trailer", truncatedTrailer,             "known notes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restore (known);
        restore (c.state);
        EXPECT_EQ (saved().textBytes, c.text);
        EXPECT_TRUE (saved().tree.isValid());
    }
}

// A damaged project file: the trailer that JUCE's VST3 client appends to a component state ends in
// its size and "JUCEPrivateData", and a size the state cannot hold once made the client read outside
// the state (a crash of the host on opening the project). Such a trailer is no trailer: the state goes
// to the plug-in as it stands, and the notes in front of it are restored.
TEST_F (HostAbuse, TrailerSizesTheStateCannotHoldLeaveTheNotesInFrontOfThem)
{
    const auto good = StateBlob::withTrailer (StateBlob::blob ("kept notes", StateBlob::tree ({ { "font_size", 30.0 } })), true);
    const auto sizeField = good.getSize() - StateBlob::magicSize - sizeof (juce::int64);
    juce::int64 treeSize = 0;
    std::memcpy (&treeSize, static_cast<const char*> (good.getData()) + sizeField, sizeof (treeSize));
    treeSize = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) treeSize);
    const auto whole = (juce::int64) good.getSize();

    // The largest size that fits leaves nothing of the state to the plug-in, which keeps its notes,
    // as for a state that holds only the trailer.
    const auto largestThatFits = whole - 16 - (juce::int64) StateBlob::magicSize;
    struct Case { const char* name; juce::int64 size; const char* notes; };
    const Case cases[] {
        { "0", 0, "kept notes" }, { "the tree's own", treeSize, "kept notes" }, { "one more", treeSize + 1, "kept notes" },
        { "the largest that fits", largestThatFits, "other notes" }, { "one more than fits", largestThatFits + 1, "kept notes" },
        { "the state's length", whole, "kept notes" }, { "huge", juce::int64 (1) << 62, "kept notes" },
        { "-1", -1, "kept notes" }, { "the most negative", std::numeric_limits<juce::int64>::min(), "kept notes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto state = good;
        const auto field = juce::ByteOrder::swapIfBigEndian ((juce::uint64) c.size);
        std::memcpy (static_cast<char*> (state.getData()) + sizeField, &field, sizeof (field));
        restore (StateBlob::blob ("other notes", StateBlob::tree ({})));
        restore (state);
        EXPECT_EQ (saved().textBytes, c.notes);
        EXPECT_TRUE (saved().tree.isValid());
    }

    // A trailer that fits, whose private data (JUCE's own tree, read by JUCE) holds counts that the
    // data cannot: billions of properties, or of children.
    const auto withPrivateData = [] (const std::function<void (juce::MemoryOutputStream&)>& write)
    {
        juce::MemoryOutputStream privateData;
        privateData.writeString (StateBlob::trailerMagic);
        write (privateData);
        return StateBlob::withPrivateData (StateBlob::blob ("kept notes", StateBlob::tree ({})), privateData.getMemoryBlock());
    };
    const std::pair<const char*, juce::MemoryBlock> damagedTrees[] {
        { "properties", withPrivateData ([] (auto& out) { out.writeCompressedInt (0x7fffffff); }) },
        { "children",   withPrivateData ([] (auto& out) { out.writeCompressedInt (0); out.writeCompressedInt (0x7fffffff); }) },
    };
    for (const auto& [name, state] : damagedTrees)
    {
        SCOPED_TRACE (name);
        restore (StateBlob::blob ("other notes", StateBlob::tree ({})));
        restore (state);
        EXPECT_EQ (saved().textBytes, "kept notes");
    }

    // The smallest such state, found by driving the host at random: one letter, zeros, a size field
    // of 4,096 and the magic word, 33 bytes in all.
    juce::MemoryOutputStream smallest;
    for (const int byte : { 0x78, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0 })
        smallest.writeByte ((char) byte);
    smallest.write ("JUCEPrivateData", 15);
    ASSERT_EQ (smallest.getDataSize(), 33u);
    restore (smallest.getMemoryBlock());
    EXPECT_EQ (saved().textBytes, "x");
}

namespace
{
    /** JUCE's binary form of a tree nested `depth` deep: each level a node of type "a" with no
        properties and one child, 5 bytes a level. */
    juce::MemoryBlock treeNested (int depth)
    {
        juce::MemoryOutputStream out;
        for (int level = 1; level <= depth; ++level)
        {
            out.writeString ("a");
            out.writeCompressedInt (0);
            out.writeCompressedInt (level < depth ? 1 : 0);
        }
        return out.getMemoryBlock();
    }

    /** The trailer's own tree with one "Bypass" property whose value is written by `value`, in
        JUCE's binary form of a value: its size, a type marker, its bytes. */
    juce::MemoryBlock privateDataWithBypass (const std::function<void (juce::MemoryOutputStream&)>& value)
    {
        juce::MemoryOutputStream out;
        out.writeString (StateBlob::trailerMagic);
        out.writeCompressedInt (1);
        out.writeString ("Bypass");
        value (out);
        out.writeCompressedInt (0);
        return out.getMemoryBlock();
    }

    /** A value that is an array of one array of one array..., `depth` deep, around nothing. */
    void writeArrayNested (juce::MemoryOutputStream& out, int depth)
    {
        constexpr char arrayMarker = 7;
        const auto compressedSize = [] (int n) { int bytes = 1; for (auto v = (unsigned) n; v != 0; v >>= 8) ++bytes; return bytes; };

        // Each level's size holds the levels inside it, so the sizes are worked out from the inside.
        std::vector<int> sizes ((size_t) depth + 1);
        sizes[0] = 0;
        for (int level = 1; level <= depth; ++level)
        {
            const auto inner = sizes[(size_t) level - 1];
            sizes[(size_t) level] = 1 + 2 + compressedSize (inner) + inner;
        }

        for (int level = depth; level >= 1; --level)
        {
            out.writeCompressedInt (sizes[(size_t) level]);
            out.writeByte (arrayMarker);
            out.writeCompressedInt (1);
        }
        out.writeCompressedInt (0);   // the innermost: nothing
    }
}

// JUCE's VST3 client reads the trailer it appends to a component state (its own tree, holding the
// bypass switch) with JUCE's tree reader, which called itself for each level of nesting and each
// level of an array: a project file of half a megabyte nested 100,000 deep overflowed the stack and
// took the host down, and 10,000 levels took a hundred times as long as 1,000. A count or a size that
// the data cannot hold asked for gigabytes. The notes in front of such a trailer are restored.
TEST_F (HostAbuse, TrailersNestedDeeperThanAStackHoldsLeaveTheNotesInFrontOfThem)
{
    const auto withPrivateData = [] (const juce::MemoryBlock& privateData)
    {
        return StateBlob::withPrivateData (StateBlob::blob ("deep", StateBlob::tree ({ { "font_size", 30.0 } })), privateData);
    };

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "a tree nested 1,000 deep",         withPrivateData (treeNested (1000)) },
        { "a tree nested 100,000 deep",       withPrivateData (treeNested (100000)) },
        { "a tree nested 1,000,000 deep",     withPrivateData (treeNested (1000000)) },
        { "an array nested 100,000 deep",     withPrivateData (privateDataWithBypass ([] (auto& out) { writeArrayNested (out, 100000); })) },
        { "an array of 2^31 - 1 elements",    withPrivateData (privateDataWithBypass ([] (auto& out) {
                                                  out.writeCompressedInt (6); out.writeByte (7); out.writeCompressedInt (0x7fffffff); })) },
        { "binary data of 2 GiB",             withPrivateData (privateDataWithBypass ([] (auto& out) {
                                                  out.writeCompressedInt (0x7fffffff); out.writeByte (8); out.write ("12", 2); })) },
    };

    for (const auto& [name, state] : cases)
    {
        SCOPED_TRACE (name);
        restore (StateBlob::blob ("other notes", StateBlob::tree ({})));
        restore (state);
        const auto back = saved();
        EXPECT_EQ (back.textBytes, "deep");
        EXPECT_EQ ((float) StateBlob::values (back.tree).at ("font_size"), 30.0f);
    }

    // In time of the state's length: as quick as a state of the same length holding a plain note
    // (the best of five of each, side by side).
    const auto deep = withPrivateData (treeNested (100000));
    const auto plain = StateBlob::withTrailer (StateBlob::blob (std::string (deep.getSize(), 'n'), StateBlob::tree ({})), false);
    const auto bestOfFive = [this] (const juce::MemoryBlock& state)
    {
        auto best = std::numeric_limits<double>::max();
        for (int i = 0; i < 5; ++i)
        {
            const auto started = juce::Time::getMillisecondCounterHiRes();
            restore (state);
            best = juce::jmin (best, juce::Time::getMillisecondCounterHiRes() - started);
        }
        return best;
    };
    const auto plainMs = bestOfFive (plain);
    const auto deepMs = bestOfFive (deep);
    std::cout << "[ figures  ] restoring " << deep.getSize() << " bytes: nested 100,000 deep " << deepMs
              << " ms, a plain note " << plainMs << " ms" << std::endl;
    EXPECT_LT (deepMs, 4.0 * plainMs + 1.0);
}

TEST_F (HostAbuse, SixtyFourMebibyteNote)
{
    std::string note ((size_t) 64 << 20, 'n');
    for (size_t i = 79; i < note.size(); i += 80)
        note[i] = '\n';

    restore (StateBlob::blob (note, StateBlob::tree ({ { "font_size", 30.0 } })));
    const auto back = saved();
    EXPECT_TRUE (back.textBytes == note);
    EXPECT_EQ ((float) StateBlob::values (back.tree).at ("font_size"), 30.0f);
}

TEST_F (HostAbuse, ThousandEditorsKeepNotesAndParameters)
{
    restore (StateBlob::blob ("stays as it is\n", StateBlob::tree ({ { "text_r", 0.5 }, { "font_size", 30.0 } })));

    for (int i = 0; i < 1000; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        dispatchPendingMessages();
    }

    const auto back = saved();
    EXPECT_EQ (back.textBytes, "stays as it is\n");
    const auto values = StateBlob::values (back.tree);
    EXPECT_EQ ((float) values.at ("text_r"), 0.5f);
    EXPECT_EQ ((float) values.at ("font_size"), 30.0f);
    EXPECT_EQ ((float) values.at ("bg_r"), (float) StateBlob::grid (20));   // the background's one drift step
}

TEST_F (HostAbuse, ZeroAndLargeBlocksInEveryLayout)
{
    using Set = juce::AudioChannelSet;
    const std::pair<Set, Set> layouts[] {
        { Set::mono(), Set::mono() }, { Set::stereo(), Set::stereo() }, { Set::mono(), Set::stereo() },
        { Set::stereo(), Set::mono() }, { Set::create5point1(), Set::create5point1() },
        { Set::create7point1(), Set::stereo() },
    };

    for (const auto& [in, out] : layouts)
    {
        SCOPED_TRACE ((in.getDescription() + " -> " + out.getDescription()).toStdString());
        plugin->releaseResources();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        plugin->prepareToPlay (48000.0, 8192);

        const int channels = juce::jmax (in.size(), out.size());
        for (const int frames : { 0, 8192, 1, 8192 })
        {
            auto buffer = noise (channels, frames, frames);
            const auto input = buffer;
            juce::MidiBuffer midi;
            plugin->processBlock (buffer, midi);

            for (int c = 0; c < juce::jmin (in.size(), out.size()); ++c)
                for (int i = 0; i < frames; ++i)
                    ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "channel " << c << " frame " << i;
        }
    }
}

// A host that deletes its plug-ins from one of its own messages (closing a session), while the
// plug-ins' own events wait in the same pass of its event loop: their windows open, their message
// queues and X connections with something to read. The plug-in hands those file descriptors to the
// host's run loop, and the host's callbacks for them must not run once the run loop behind them has
// gone with the last instance (a use after free in the host: a crash at the end of a scan or a test run).
TEST (HostRunLoop, InstancesDeletedWithTheirWindowsOpenWhileTheirEventsWait)
{
    juce::Random random (20261218);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        std::vector<std::pair<std::unique_ptr<juce::AudioPluginInstance>, std::unique_ptr<OpenWindow>>> open;
        for (int i = 0; i < 3; ++i)
        {
            juce::String error;
            auto instance = loadBundle (juce::File (PARCHWILLOW_VST3_BUNDLE), error);
            ASSERT_NE (instance, nullptr) << error;
            auto window = std::make_unique<OpenWindow> (*instance);
            ASSERT_NE (window->editor, nullptr);
            open.emplace_back (std::move (instance), std::move (window));
        }

        // Work for each plug-in's message queue and X connection: new values from the host, which the
        // open windows take up asynchronously, and a new window size.
        for (auto& [instance, window] : open)
        {
            for (auto* parameter : instance->getParameters())
                parameter->setValueNotifyingHost (random.nextFloat());
            window->editor->setSize (400 + random.nextInt (200), 300 + random.nextInt (200));
        }

        // All of them deleted, in a random order, from one message of the host's.
        std::vector<size_t> order (open.size());
        std::iota (order.begin(), order.end(), size_t { 0 });
        std::shuffle (order.begin(), order.end(), std::mt19937 ((unsigned) random.nextInt()));
        bool deleted = false;
        juce::MessageManager::callAsync ([&]
        {
            // The editor alone: the OpenWindow would run the message loop again from inside this message.
            for (auto index : order)
            {
                open[index].second->editor.reset();
                open[index].first->releaseResources();
                open[index].first.reset();
            }
            deleted = true;
        });

        ASSERT_TRUE (runMessageLoopUntil ([&] { return deleted; }));
        runMessageLoop (100);
    }
}
