// The saved state through the VST3 boundary: the component state a host stores in its project, and
// what handing it back does.

#include "LoadedPlugin.h"
#include "HostedState.h"

using namespace parchwillow::test;
using StateBlob::ComponentState;

namespace
{
}

// Drives the loaded plug-in through its VST3 component state: each test puts it into a known
// state, saves, and takes the saved bytes apart again. A save splits into a blob (note text,
// terminator, parameter tree) and a trailer that carries the bypass flag. Where a test must prove
// that the bytes alone carry the state, it hands them to a second, fresh instance and saves from
// that. Tests that set a parameter run one audio block before saving, because VST3 delivers
// parameter changes to the processor with a block.
class HostState : public LoadedPlugin
{
protected:
    ComponentState saved() { return ComponentState (parchwillow::host::getComponentState (*plugin)); }

    // The assertion needs a void function and on failure leaves only this helper: the calling test
    // is marked failed but carries on.
    void restore (const juce::MemoryBlock& state)
    {
        ASSERT_TRUE (parchwillow::host::setComponentState (*plugin, state));
    }

    // Drops the trailer, so tests that look at the bypass flag go through ComponentState instead.
    StateBlob::Parsed savedBlob() { return StateBlob::parse (saved().blob); }
};

TEST_F (HostState, StateIsTheBlobFollowedByTheClientTrailer)
{
    const auto state = saved();
    ASSERT_TRUE (state.trailer.isValid()) << "no JUCEPrivateData trailer";
    EXPECT_TRUE (state.zeroPadding);
    EXPECT_TRUE (state.trailer.hasType (StateBlob::trailerMagic));
    EXPECT_FALSE ((bool) state.trailer["Bypass"]);

    const auto blob = StateBlob::parse (state.blob);
    EXPECT_EQ (blob.textBytes, "");
    EXPECT_TRUE (blob.hasTerminator);
    EXPECT_TRUE (blob.tree.hasType ("Parameters"));
    // With no text, the one extra byte is the terminator: the tree must run to the very end of the
    // blob, with nothing between it and the trailer's padding.
    EXPECT_EQ (1 + blob.treeBytes, state.blob.getSize());
}

TEST_F (HostState, RoundTripIntoAFreshInstance)
{
    for (const auto& note : StateBlob::notesThatMustRoundTrip())
    {
        SCOPED_TRACE ("note of " + std::to_string (note.size()) + " bytes");
        restore (StateBlob::withTrailer (StateBlob::blob (note, StateBlob::tree ({})), false));

        // Values set by the host just before the save.
        plugin->getParameters()[0]->setValueNotifyingHost (0.37f);
        // Font size runs from 8 over a span of 64, so 0.5 is stored as 8 + 64 x 0.5 = 40.
        plugin->getParameters()[6]->setValueNotifyingHost (0.5f);
        processOneBlock (*plugin);
        const auto state = parchwillow::host::getComponentState (*plugin);

        auto fresh = loadFreshInstance();
        ASSERT_NE (fresh, nullptr);
        ASSERT_TRUE (parchwillow::host::setComponentState (*fresh, state));

        const auto again = StateBlob::parse (ComponentState (parchwillow::host::getComponentState (*fresh)).blob);
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole note; the trace
        // gives its length.
        EXPECT_TRUE (again.textBytes == note);
        const auto values = StateBlob::values (again.tree);
        EXPECT_EQ ((float) values.at ("text_r"), (float) StateBlob::grid (37));
        EXPECT_EQ ((float) values.at ("font_size"), 40.0f);
        // Covers the parameters this test never set as well as the two it did.
        EXPECT_EQ (values, StateBlob::values (StateBlob::parse (ComponentState (state).blob).tree));
        fresh->releaseResources();
    }
}

TEST_F (HostState, TheNoteArrivesWholeHoweverTheHostsStreamReads)
{
    // Hosts' streams differ in whether they tell their size and in how much one read returns; JUCE's
    // client reads a stream that tells its size in a loop of reads, which must each land after the
    // one before.
    std::string note;
    // Stops at 405 lines and 10,015 bytes, so a stream limited to 1,000 bytes needs at least
    // eleven reads. The literal is split before the "e" because a hex escape takes every hex digit
    // that follows it.
    for (int i = 0; note.size() < 10000; ++i)
        note += "line " + std::to_string (i) + ": Gr\xc3\xbc\xc3\x9f" "e \xe4\xbd\xa0\xe5\xa5\xbd\n";
    restore (StateBlob::withTrailer (StateBlob::blob (note, StateBlob::tree ({})), false));
    plugin->getParameters()[0]->setValueNotifyingHost (0.37f);
    processOneBlock (*plugin);
    const auto state = parchwillow::host::getComponentState (*plugin);
    const auto values = StateBlob::values (StateBlob::parse (ComponentState (state).blob).tree);

    // The first member says whether the stream tells its size, the second how many bytes one read
    // may return, with 0 for no limit.
    const std::pair<const char*, parchwillow::host::HostStream> streams[] {
        { "a stream that cannot tell its size (as Qtractor's)", {} },
        { "one that tells its size and reads all that is asked (as Ardour's)", { true, 0 } },
        { "one that tells its size and returns at most 1,000 bytes a read", { true, 1000 } },
        { "one that cannot tell its size and returns at most 1,000 bytes a read", { false, 1000 } },
    };

    for (const auto& [name, stream] : streams)
    {
        SCOPED_TRACE (name);
        auto fresh = loadFreshInstance();
        ASSERT_NE (fresh, nullptr);
        ASSERT_TRUE (parchwillow::host::setComponentState (*fresh, state, stream));

        const auto again = StateBlob::parse (ComponentState (parchwillow::host::getComponentState (*fresh)).blob);
        EXPECT_TRUE (again.textBytes == note) << again.textBytes.size() << " bytes came back of " << note.size();
        EXPECT_EQ (StateBlob::values (again.tree), values);
        fresh->releaseResources();
    }
}

TEST_F (HostState, HostValueSetJustBeforeASaveIsInTheSavedBytes)
{
    // The index is the parameter's place in the plug-in's list and must match the id. Colours snap
    // to hundredths: 0.498 becomes 0.5 and 0.004 becomes 0.
    struct Case { int index; float normalised; const char* id; float stored; };
    const Case cases[] {
        { 6, 0.123456f, "font_size", 15.9f },   // 8 + 64 x 0.123456 = 15.90118, snapped to the grid
        { 6, 1.0f,      "font_size", 72.0f },
        { 3, 0.498f,    "bg_r",      0.5f },
        { 1, 0.004f,    "text_g",    0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        plugin->getParameters()[c.index]->setValueNotifyingHost (c.normalised);
        processOneBlock (*plugin);

        EXPECT_EQ ((float) StateBlob::values (savedBlob().tree).at (c.id), c.stored);
    }
}

TEST_F (HostState, BypassTravelsInTheTrailer)
{
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    processOneBlock (*plugin);
    const auto state = parchwillow::host::getComponentState (*plugin);
    EXPECT_TRUE ((bool) ComponentState (state).trailer["Bypass"]);

    auto fresh = loadFreshInstance();
    ASSERT_NE (fresh, nullptr);
    ASSERT_TRUE (parchwillow::host::setComponentState (*fresh, state));
    // A fresh instance saves with bypass off, so a true value here can only have come from the
    // restored trailer.
    EXPECT_TRUE ((bool) ComponentState (parchwillow::host::getComponentState (*fresh)).trailer["Bypass"]);
    fresh->releaseResources();
}

TEST_F (HostState, StateHoldingOnlyTheTrailerChangesNothing)
{
    // Starts from a note that is not empty, so a restore that cleared the text would show.
    restore (StateBlob::withTrailer (StateBlob::blob ("keep me", StateBlob::tree ({ { "font_size", 30.0 } })), false));
    const auto before = savedBlob();

    restore (StateBlob::withTrailer ({}, false));

    const auto after = savedBlob();
    EXPECT_EQ (after.textBytes, "keep me");
    EXPECT_EQ (StateBlob::values (after.tree), StateBlob::values (before.tree));
}

TEST_F (HostState, SavingIntoANonEmptyStreamAppends)
{
    const auto alone = parchwillow::host::getComponentState (*plugin);
    // Nine bytes leave out the literal's terminating zero.
    const juce::MemoryBlock prefix ("host data", 9);
    const auto appended = parchwillow::host::getComponentState (*plugin, prefix);

    // Must hold before the comparisons below, which would otherwise read past the end of a shorter
    // block.
    ASSERT_EQ (appended.getSize(), prefix.getSize() + alone.getSize());
    EXPECT_EQ (std::memcmp (appended.getData(), prefix.getData(), prefix.getSize()), 0);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (appended.getData()) + prefix.getSize(),
                            alone.getData(), alone.getSize()), 0);
}

TEST_F (HostState, HostileStateRestoresAndLeavesAWellFormedSave)
{
    // Each blob is paired with the text that must survive it. All go into the same instance, so
    // each restore must also replace what the one before left.
    for (const auto& [state, text] : StateBlob::hostileBlobs())
    {
        restore (StateBlob::withTrailer (state, false));
        const auto blob = savedBlob();
        EXPECT_EQ (blob.textBytes, text);

        // The stored tree keeps its type; the parameter state gives it one child per parameter, each
        // at its default (a child whose parameter did not change carries no value, which also reads
        // back as the default).
        EXPECT_TRUE (blob.tree.hasType ("P"));
        // The count catches a duplicate or stray child, which the lookups by id below would miss.
        EXPECT_EQ (blob.tree.getNumChildren(), 7);

        for (auto* id : StateBlob::parameterIds)
            EXPECT_TRUE (blob.tree.getChildWithProperty ("id", id).isValid()) << id;

        // An id without a known default makes at() throw, which also fails the test.
        for (const auto& [id, value] : StateBlob::values (blob.tree))
            EXPECT_EQ ((float) value, (float) StateBlob::defaults().at (id)) << id;
    }
}
