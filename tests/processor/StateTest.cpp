// The saved state in-process: the byte layout, and how damaged or hostile state degrades.

#include "PluginProcessor.h"
#include "StateReader.h"
#include "ProcessorState.h"
#include "StateBlob.h"

#include <gtest/gtest.h>

using namespace parchwillow::test;

namespace
{
    StateBlob::Values valuesOf (ParchwillowAudioProcessor& p)
    {
        StateBlob::Values v;
        for (auto* id : StateBlob::parameterIds)
            v[id] = p.findParameter (id)->get();
        return v;
    }

    /** A processor holding a note and parameter values that differ from every default. */
    struct Prepared
    {
        Prepared()
        {
            restore (processor, StateBlob::blob ("before", StateBlob::tree ({
                { "text_r", 0.5 }, { "text_g", 0.25 }, { "text_b", 0.75 }, { "bg_r", 0.1 },
                { "bg_g", 0.6 }, { "bg_b", 0.9 }, { "font_size", 30.0 } })));
            before = valuesOf (processor);
        }

        ParchwillowAudioProcessor processor;
        StateBlob::Values before;
    };

    void expectValues (const StateBlob::Values& actual, const StateBlob::Values& expected)
    {
        for (const auto& [id, value] : expected)
            EXPECT_EQ ((float) actual.at (id), (float) value) << id;
    }
}

TEST (SavedState, EmptyNoteIsAZeroByteThenTheTree)
{
    ParchwillowAudioProcessor processor;
    const auto saved = save (processor);
    const auto parsed = StateBlob::parse (saved);

    ASSERT_GT (saved.getSize(), 1u);
    EXPECT_EQ (saved[0], 0);
    EXPECT_TRUE (parsed.tree.hasType ("Parameters"));
    EXPECT_EQ (parsed.tree.getNumChildren(), 7);
    EXPECT_EQ (1 + parsed.treeBytes, saved.getSize());   // nothing follows the tree

    for (const auto& child : parsed.tree)
        EXPECT_TRUE (child.hasType ("PARAM"));

    expectValues (StateBlob::values (parsed.tree), StateBlob::defaults());
}

TEST (SavedState, KnownNoteAndParametersGiveExactBytes)
{
    // The tree as the parameter state writes it: one child per parameter, in ID order.
    const auto canonical = StateBlob::tree ({
        { "bg_b", 0.75 }, { "bg_g", 0.5 }, { "bg_r", 0.25 }, { "font_size", 36.0 },
        { "text_b", 0.0 }, { "text_g", 1.0 }, { "text_r", 1.0 } });
    const std::string text = "Verse 2: bring the bass down\r\nGr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\x9b\n";

    ParchwillowAudioProcessor processor;
    restore (processor, StateBlob::blob (text, canonical));
    const auto saved = save (processor);

    juce::MemoryOutputStream expectedTree;
    canonical.writeToStream (expectedTree);

    ASSERT_EQ (saved.getSize(), text.size() + 1 + expectedTree.getDataSize());
    EXPECT_EQ (std::memcmp (saved.getData(), text.data(), text.size()), 0);
    EXPECT_EQ (saved[text.size()], 0);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (saved.getData()) + text.size() + 1,
                            expectedTree.getData(), expectedTree.getDataSize()), 0);
}

TEST (SavedState, SavingAppendsToWhatTheBlockHolds)
{
    ParchwillowAudioProcessor processor;
    const auto alone = save (processor);

    juce::MemoryBlock block ("prefix", 6);
    processor.getStateInformation (block);

    ASSERT_EQ (block.getSize(), 6 + alone.getSize());
    EXPECT_EQ (std::memcmp (block.getData(), "prefix", 6), 0);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (block.getData()) + 6, alone.getData(), alone.getSize()), 0);
}

TEST (SavedState, ParameterChangedJustBeforeASaveIsSaved)
{
    ParchwillowAudioProcessor processor;
    save (processor);   // let the tree catch up once, as a host's earlier save would

    processor.findParameter ("font_size")->setValueNotifyingHost (0.5f);   // 40 in plain units
    processor.findParameter ("bg_g")->setValueNotifyingHost (0.75f);

    const auto saved = StateBlob::values (StateBlob::parse (save (processor)).tree);
    EXPECT_EQ ((float) saved.at ("font_size"), 40.0f);
    EXPECT_EQ ((float) saved.at ("bg_g"), 0.75f);
}

TEST (SavedState, DamagedStateDegradesGracefully)
{
    using StateBlob::tree;
    const auto defaults = StateBlob::defaults();

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        std::string text;
        bool parametersKept;                 // true: the values from before stay
        StateBlob::Values expected;          // otherwise: these values (the rest at their defaults)
    };

    auto withFont = [] (StateBlob::Values v, double f) { v["font_size"] = f; return v; };

    const Case cases[] {
        { "no data", {}, "", true, {} },
        { "no zero byte", StateBlob::bytes ("just text"), "just text", true, {} },
        { "text, zero, nothing", StateBlob::literal ("note\0"), "note", true, {} },
        { "text, zero, zero", StateBlob::literal ("note\0\0"), "note", true, {} },
        { "text then bytes that are not a tree", StateBlob::literal ("note\0more text"), "note", false, defaults },
        { "tree without font_size",
          StateBlob::blob ("n", tree ({ { "text_r", 0.0 }, { "text_g", 0.5 }, { "text_b", 0.5 },
                                         { "bg_r", 0.5 }, { "bg_g", 0.5 }, { "bg_b", 0.5 } })),
          "n", false,
          { { "text_r", 0.0 }, { "text_g", 0.5 }, { "text_b", 0.5 }, { "bg_r", 0.5 }, { "bg_g", 0.5 },
            { "bg_b", 0.5 }, { "font_size", 20.0 } } },
        { "font_size above range", StateBlob::blob ("n", tree ({ { "font_size", 100.0 } })), "n", false,
          withFont (defaults, 72.0) },
        { "colour off the grid", StateBlob::blob ("n", tree ({ { "bg_r", 0.498 } })), "n", false,
          [&] { auto v = defaults; v["bg_r"] = 0.5f; return v; }() },
        { "duplicate ids: the later decides",
          StateBlob::blob ("n", tree ({ { "font_size", 30.0 }, { "font_size", 40.0 } })), "n", false,
          withFont (defaults, 40.0) },
        { "child without a value", StateBlob::blob ("n", tree ({ { "font_size", juce::var() } })), "n", false,
          defaults },
        { "id that is not a number",
          StateBlob::blob ("n", [&] {
              auto t = tree ({ { "font_size", 30.0 } });
              t.appendChild (juce::ValueTree ("PARAM").setProperty ("id", std::numeric_limits<double>::quiet_NaN(), nullptr), nullptr);
              return t;
          }()),
          "n", false, withFont (defaults, 30.0) },
        { "value that is not a number",
          StateBlob::blob ("n", tree ({ { "font_size", std::numeric_limits<double>::quiet_NaN() } })), "n", false,
          defaults },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Prepared prepared;
        restore (prepared.processor, c.data);

        EXPECT_EQ (prepared.processor.getNotesText().toStdString(), c.text);
        expectValues (valuesOf (prepared.processor), c.parametersKept ? prepared.before : c.expected);
    }
}

TEST (SavedState, UnknownChildrenAreKeptAndWrittenAgain)
{
    auto stored = StateBlob::tree ({ { "font_size", 30.0 } });
    juce::ValueTree future ("FUTURE");
    future.setProperty ("id", "not_a_parameter", nullptr);
    future.setProperty ("value", 7, nullptr);
    stored.appendChild (future, nullptr);

    ParchwillowAudioProcessor processor;
    restore (processor, StateBlob::blob ("n", stored));
    const auto saved = StateBlob::parse (save (processor)).tree;

    const auto kept = saved.getChildWithProperty ("id", "not_a_parameter");
    ASSERT_TRUE (kept.isValid());
    EXPECT_TRUE (kept.hasType ("FUTURE"));
    EXPECT_EQ ((int) kept["value"], 7);
    EXPECT_EQ ((float) StateBlob::values (saved).at ("font_size"), 30.0f);
}

TEST (SavedState, InvalidUtf8IsRepairedAndTheNextSaveReadsBack)
{
    const std::string replacement = "\xef\xbf\xbd";
    struct Case { const char* name; std::string in; std::string out; };
    const Case cases[] {
        { "lone continuation byte",  "ab\x80" "cd",          "ab" + replacement + "cd" },
        { "truncated 2-byte at end", "ab\xc3",               "ab" + replacement },
        { "truncated 3-byte at end", "ab\xe2\x82",           "ab" + replacement + replacement },
        { "truncated 4-byte at end", "ab\xf0\x9f\x8e",       "ab" + replacement + replacement + replacement },
        { "lead byte C0",            "C\xc0" "X\x91V",       "C" + replacement + "X" + replacement + "V" },
        { "overlong slash",          "a\xc0\xaf" "b",        "a" + replacement + replacement + "b" },
        { "overlong 3-byte",         "a\xe0\x80\xaf" "b",    "a" + replacement + replacement + replacement + "b" },
        { "surrogate",               "a\xed\xa0\x80" "b",    "a" + replacement + replacement + replacement + "b" },
        { "above U+10FFFF",          "a\xf4\x90\x80\x80",    "a" + replacement + replacement + replacement + replacement },
        { "F5 and FF",               "\xf5\xff" "z",         replacement + replacement + "z" },
        { "valid text kept",         "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9" },
        // Plain ASCII is read eight bytes at a time: faults at and across those steps.
        { "invalid after 7 ASCII",   "1234567\x80" "89abcdefgh",           "1234567" + replacement + "89abcdefgh" },
        { "invalid after 8 ASCII",   "12345678\xff" "abcdefgh12345678",    "12345678" + replacement + "abcdefgh12345678" },
        { "sequence across a step",  "1234567\xe2\x82\xac" "abcdefgh",     "1234567\xe2\x82\xac" "abcdefgh" },
        { "faults far apart",        "abcdefghij\x80klmnopqrstuvwxyz\xc3", "abcdefghij" + replacement + "klmnopqrstuvwxyz" + replacement },
        // ... and 64 at a time before that.
        { "invalid as byte 64",      std::string (63, 'a') + "\x80" + std::string (70, 'b'),  std::string (63, 'a') + replacement + std::string (70, 'b') },
        { "invalid after 64 ASCII",  std::string (64, 'a') + "\xff" + std::string (64, 'b'),  std::string (64, 'a') + replacement + std::string (64, 'b') },
        { "sequence across 64",      std::string (62, 'a') + "\xe2\x82\xac" + std::string (65, 'b'), std::string (62, 'a') + "\xe2\x82\xac" + std::string (65, 'b') },
        { "invalid deep in a block", std::string (130, 'a') + "\xc3" + std::string (60, 'b'), std::string (130, 'a') + replacement + std::string (60, 'b') },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ParchwillowAudioProcessor processor;
        restore (processor, StateBlob::blob (c.in, StateBlob::tree ({ { "font_size", 30.0 } })));

        const auto saved = StateBlob::parse (save (processor));
        EXPECT_EQ (saved.textBytes, c.out);
        ASSERT_TRUE (saved.tree.hasType ("Parameters"));
        EXPECT_EQ ((float) StateBlob::values (saved.tree).at ("font_size"), 30.0f);
    }

    // A note that runs to the very end of the data (no zero, no tree), a whole number of the 64-byte
    // steps long: nothing past it is read (the sanitizer build would report it).
    for (const size_t size : { size_t { 64 }, size_t { 128 }, size_t { 136 } })
    {
        SCOPED_TRACE (size);
        const std::vector<char> note (size, 'a');
        ParchwillowAudioProcessor processor;
        processor.setStateInformation (note.data(), (int) note.size());
        EXPECT_EQ (StateBlob::parse (save (processor)).textBytes, std::string (size, 'a'));
    }
}

TEST (SavedState, TheNoteEndsAtItsFirstZeroWhereverItFalls)
{
    // The zero that ends the note is found in the same pass that checks its UTF-8, 64 bytes at a time
    // and then eight at a time: zeros at each place in those steps, after plain and other text, and
    // before a tree of many bytes.
    const std::string euro = "\xe2\x82\xac";
    struct Case { std::string text; int treeFiller; };
    std::vector<Case> cases;

    for (const int length : { 1, 7, 8, 9, 15, 16, 63, 64, 65, 71, 72, 127, 128, 129, 200 })
        cases.push_back ({ std::string ((size_t) length, 'a'), 0 });

    for (const int length : { 0, 5, 61, 62, 63, 64, 70 })
        cases.push_back ({ std::string ((size_t) length, 'a') + euro, 0 });

    cases.push_back ({ euro + std::string (100, 'b'), 0 });
    cases.push_back ({ std::string (300, 'c'), 5000 });   // more bytes after the note than in it
    cases.push_back ({ "", 5000 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.size());
        SCOPED_TRACE (c.treeFiller);

        auto stored = StateBlob::tree ({ { "font_size", 30.0 } });
        juce::ValueTree filler ("FUTURE");
        filler.setProperty ("id", juce::String::repeatedString ("z", c.treeFiller), nullptr);
        stored.appendChild (filler, nullptr);

        ParchwillowAudioProcessor processor;
        restore (processor, StateBlob::blob (c.text, stored));

        EXPECT_EQ (processor.getNotesText().toStdString(), c.text);
        const auto saved = StateBlob::parse (save (processor));
        EXPECT_EQ (saved.textBytes, c.text);
        EXPECT_EQ ((float) StateBlob::values (saved.tree).at ("font_size"), 30.0f);
        EXPECT_EQ (saved.tree.getChildWithName ("FUTURE")["id"].toString().length(), c.treeFiller);
    }
}

TEST (SavedState, HugeCountsReadAsZero)
{
    // Each claims 2^31 - 1 items in a handful of bytes; JUCE's own reader loops once per claimed item.
    // The same inputs are seeds of the state fuzzer (tests/fuzz/seeds/huge-*), which
    // fails on any input that takes over a second: that bounds their time without a timed assertion.
    const juce::MemoryBlock cases[] {
        StateBlob::literal ("x\0P\0\x04\xff\xff\xff\x7f"),                                   // property count
        StateBlob::literal ("x\0P\0\x00\x04\xff\xff\xff\x7f"),                              // child count
        StateBlob::literal ("x\0P\0\x00\x01\x01" "C\0\x04\xff\xff\xff\x7f"),               // a child's property count
        StateBlob::literal ("x\0P\0\x00\x01\x01" "C\0\x01\x01" "i\0\x04\xff\xff\xff\x7f"), // a child's value size
        StateBlob::literal ("x\0P\0\x01\x01" "a\0\x01\x0c\x07\x04\xff\xff\xff\x7f"),      // array length
        StateBlob::literal ("x\0P\0\x01\x01" "b\0\x04\xff\xff\xff\x7f\x08"),               // binary size
    };

    ParchwillowAudioProcessor untouched;

    for (const auto& data : cases)
    {
        ParchwillowAudioProcessor processor;
        restore (processor, data);
        EXPECT_EQ (processor.getNotesText(), "x");

        // The tree reads as a "P" with nothing in it that names a parameter: every parameter keeps
        // its default, and the tree keeps its type.
        EXPECT_EQ (valuesOf (processor), valuesOf (untouched));
        const auto saved = StateBlob::parse (save (processor));
        EXPECT_EQ (saved.textBytes, "x");
        EXPECT_TRUE (saved.tree.hasType ("P"));
    }
}

TEST (SavedState, TreesOverALimitAreRefusedWholeAndTheNotesStillRestore)
{
    // Each limit held exactly is a tree like any other; one more and the tree is refused, so the
    // parameters keep their values as for any damaged tree. The limits count the tree as it will be
    // saved: with a child for each parameter it lacks, and repaired names.
    using StateReader::maxNameBytes, StateReader::maxNodeProperties, StateReader::maxTreeNodes,
          StateReader::maxTreeProperties;

    // Every parameter's child with its value (8 nodes, 14 properties; the font size 40), or all but
    // text_r's, and further children ("FUTURE") up to a number of nodes and of properties.
    const auto withTotals = [] (int nodes, int properties, bool withTextRed = true)
    {
        auto t = StateBlob::tree ({ { "text_g", 1.0 }, { "text_b", 1.0 }, { "bg_r", 0.2 }, { "bg_g", 0.2 },
                                    { "bg_b", 0.2 }, { "font_size", 40.0 } });
        if (withTextRed)
            t.appendChild (StateBlob::tree ({ { "text_r", 1.0 } }).getChild (0).createCopy(), nullptr);

        int numNodes = 1 + t.getNumChildren(), numProperties = 2 * t.getNumChildren();

        while (numNodes < nodes || numProperties < properties)
        {
            juce::ValueTree child ("FUTURE");
            for (int p = 0; p < 64 && numProperties < properties; ++p, ++numProperties)
                child.setProperty ("p" + juce::String (numNodes) + "_" + juce::String (p), p, nullptr);
            t.appendChild (child, nullptr);
            ++numNodes;
        }
        return t;
    };

    const auto withNodeProperties = [&] (int properties)
    {
        auto t = withTotals (0, 0);
        juce::ValueTree child ("FUTURE");
        for (int p = 0; p < properties; ++p)
            child.setProperty ("p" + juce::String (p), p, nullptr);
        t.appendChild (child, nullptr);
        return t;
    };

    // bg_b's child lacking its value (which a save may add) and holding other properties instead.
    const auto withParameterChildProperties = [&] (int properties)
    {
        auto t = withTotals (0, 0);
        auto child = t.getChildWithProperty ("id", "bg_b");
        child.removeProperty ("value", nullptr);
        for (int p = 1; p < properties; ++p)
            child.setProperty ("p" + juce::String (p), p, nullptr);
        return t;
    };

    const auto withPropertyName = [&] (const std::string& name)
    {
        auto t = withTotals (0, 0);
        t.getChild (0).setProperty (juce::String::fromUTF8 (name.data(), (int) name.size()), 1, nullptr);
        return t;
    };

    const auto withTypeName = [&] (size_t bytes)
    {
        auto t = withTotals (0, 0);
        t.appendChild (juce::ValueTree (juce::String (std::string (bytes, 't'))), nullptr);
        return t;
    };

    struct Case { const char* name; juce::ValueTree tree; bool taken; };
    const Case cases[] {
        { "nodes at the limit",                     withTotals (maxTreeNodes, 0), true },
        { "one node more",                          withTotals (maxTreeNodes + 1, 0), false },
        { "at the limit once text_r's child is added", withTotals (maxTreeNodes - 1, 0, false), true },
        { "one node more once it is added",         withTotals (maxTreeNodes, 0, false), false },
        { "properties at the limit",                withTotals (0, maxTreeProperties), true },
        { "one property more",                      withTotals (0, maxTreeProperties + 1), false },
        { "properties at the limit with text_r's child added", withTotals (0, maxTreeProperties - 2, false), true },
        { "one property more with it added",        withTotals (0, maxTreeProperties - 1, false), false },
        { "one node's properties at the limit",     withNodeProperties (maxNodeProperties), true },
        { "one property more on a node",            withNodeProperties (maxNodeProperties + 1), false },
        { "a parameter's child at the limit with its value added", withParameterChildProperties (maxNodeProperties - 1), true },
        { "one property more with it added",        withParameterChildProperties (maxNodeProperties), false },
        { "property name at the limit",             withPropertyName (std::string (maxNameBytes, 'n')), true },
        { "property name a byte longer",            withPropertyName (std::string (maxNameBytes + 1, 'n')), false },
        { "type name at the limit",                 withTypeName (maxNameBytes), true },
        { "type name a byte longer",                withTypeName (maxNameBytes + 1), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Prepared prepared;
        restore (prepared.processor, StateBlob::blob ("restored", c.tree));

        EXPECT_EQ (prepared.processor.getNotesText(), "restored");
        EXPECT_EQ (prepared.processor.findParameter ("font_size")->get(), c.taken ? 40.0f : prepared.before.at ("font_size"));

        // A tree that was taken is written again as it was read, and what is saved reads back as
        // it was written.
        if (c.taken)
        {
            const auto saved = save (prepared.processor);
            const auto savedTree = StateBlob::parse (saved).tree;
            for (int i = 0; i < c.tree.getNumChildren(); ++i)
                EXPECT_EQ (savedTree.getChild (i).getType(), c.tree.getChild (i).getType()) << "child " << i;

            ParchwillowAudioProcessor second;
            restore (second, saved);
            EXPECT_EQ (save (second), saved);
        }
    }
}

TEST (SavedState, NamesCountAsTheyWillBeSavedOnceRepaired)
{
    // Each invalid byte of a name becomes U+FFFD, three bytes: 85 of them and one more byte make a
    // name of 256 bytes once repaired, 86 of them one of 258.
    ParchwillowAudioProcessor untouched;

    for (const auto& [invalidBytes, taken] : { std::pair (85, true), std::pair (86, false) })
    {
        SCOPED_TRACE (invalidBytes);
        juce::MemoryOutputStream out;
        out.write ("n\0P\0", 4);
        out.writeCompressedInt (1);                       // one property on the root
        for (int i = 0; i < invalidBytes; ++i)
            out.writeByte ((char) 0xff);
        out.write ("x\0", 2);
        out.writeCompressedInt (0);                       // no value
        out.writeCompressedInt (1);                       // one child: the font size at 40
        StateBlob::tree ({ { "font_size", 40.0 } }).getChild (0).writeToStream (out);

        ParchwillowAudioProcessor first, second;
        restore (first, out.getMemoryBlock());
        EXPECT_EQ (first.findParameter ("font_size")->get(), taken ? 40.0f : 20.0f);

        const auto saved = save (first);
        restore (second, saved);
        EXPECT_EQ (save (second), saved);
    }
}

TEST (SavedState, DeepNestingEndsTheTree)
{
    juce::MemoryOutputStream out;
    out.write ("x\0", 2);
    for (int i = 0; i < 100000; ++i)
    {
        out.write ("P\0", 2);
        out.writeCompressedInt (0);   // no properties
        out.writeCompressedInt (1);   // one child
    }

    // Its first 64 KiB (13,106 levels; the fuzzer's longest input) is the fuzzer's seed
    // tests/fuzz/seeds/deep-nesting, bounded there to a second like every input.
    ParchwillowAudioProcessor processor, untouched;
    restore (processor, out.getMemoryBlock());
    EXPECT_EQ (processor.getNotesText(), "x");
    EXPECT_EQ (valuesOf (processor), valuesOf (untouched));

    // The tree ends where the nesting passes the limit: a second round trip reads the same.
    const auto saved = save (processor);
    EXPECT_TRUE (StateBlob::parse (saved).tree.hasType ("P"));
    ParchwillowAudioProcessor second;
    restore (second, saved);
    EXPECT_EQ (save (second), saved);
}

TEST (SavedState, TooDeepNestingEndsTheTreeSoThatASecondRoundTripChangesNothing)
{
    // The bytes after a node or an array nested too deep must not be read as more nodes: a second
    // restore of the saved state would not make them up again.
    juce::var deepArray;
    for (int i = 0; i < 400; ++i)
        deepArray = juce::Array<juce::var> { deepArray };

    juce::ValueTree deepTree ("P");
    for (int i = 0; i < 400; ++i)
    {
        juce::ValueTree parent ("P");
        parent.appendChild (deepTree, nullptr);
        deepTree = parent;
    }

    auto withDeepArray = StateBlob::tree ({ { "font_size", 30.0 } });
    withDeepArray.getChild (0).setProperty ("nested", deepArray, nullptr);
    withDeepArray.getChild (0).setProperty ("after", 5, nullptr);

    auto withDeepChild = StateBlob::tree ({ { "font_size", 30.0 } });
    withDeepChild.appendChild (deepTree, nullptr);
    withDeepChild.appendChild (StateBlob::tree ({ { "text_r", 0.5 } }).getChild (0).createCopy(), nullptr);

    for (const auto& tree : { withDeepArray, withDeepChild })
    {
        ParchwillowAudioProcessor first, second;
        restore (first, StateBlob::blob ("deep", tree));
        const auto firstSave = save (first);
        restore (second, firstSave);
        EXPECT_EQ (save (second), firstSave);
        EXPECT_EQ (second.findParameter ("font_size")->get(), 30.0f);
    }
}
