// The text of a time stamp for a play head's position, and the position as the processor publishes it.

#include "PluginProcessor.h"
#include "TimeStamp.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    /** A host's position at `seconds` with a constant tempo and time signature from zero, as the host
        fills it in (the bar fields only if `withBars`). */
    PlayheadPosition musical (double seconds, double bpm, int numerator, int denominator, bool withBars = true)
    {
        // Fields that are not set here stay empty, and the cases rely on that to tell a missing
        // value from a zero one.
        PlayheadPosition p;
        p.timeInSeconds = seconds;
        // PPQ counts quarter notes whatever the denominator: 42.5 s at 120 bpm gives 85 quarters.
        p.ppqPosition = seconds * bpm / 60.0;
        p.timeSignature = juce::AudioPlayHead::TimeSignature { numerator, denominator };

        if (withBars)
        {
            // A bar's length in quarters, so that it can divide the PPQ position: 6/8 gives 3, 7/4
            // gives 7.
            const auto quartersPerBar = numerator * 4.0 / denominator;
            // Floor, not truncation, keeps the bar start at or before the position in pre-roll. At
            // -1 s and 120 bpm the position is -2 quarters, -2 / 4 floors to bar -1 starting at
            // -4, and the position is then 2 quarters in: the third beat of the bar shown as 0.
            const auto bar = std::floor (*p.ppqPosition / quartersPerBar);
            // The count is zero-based while the text counts from one: 85 quarters in 4/4 give 21
            // here and "22" in the stamp.
            p.barCount = (juce::int64) bar;
            p.ppqPositionOfLastBarStart = bar * quartersPerBar;
        }

        return p;
    }

    // With neither PPQ nor time signature there is nothing to work out a bar from, so these cases
    // test the time format by itself.
    PlayheadPosition timeOnly (double seconds)
    {
        PlayheadPosition p;
        p.timeInSeconds = seconds;
        return p;
    }
}

TEST (TimeStamp, TextForEachKindOfPosition)
{
    // The expected text includes the trailing space that follows the closing bracket; a position
    // with nothing to show expects an empty string, without brackets or space.
    struct Case { const char* name; PlayheadPosition position; const char* text; };

    // The bar count and bar start stay set here, so the case shows that they are not enough for a
    // bar and beat without a time signature.
    auto noSignature = musical (42.5, 120, 4, 4);
    noSignature.timeSignature.reset();

    auto noPpq = musical (42.5, 120, 4, 4);
    noPpq.ppqPosition.reset();

    auto noTime = musical (42.5, 120, 4, 4);
    noTime.timeInSeconds.reset();

    // Positions no project has: a run-away PPQ count (far beyond what a bar count holds), a bar
    // count at the end of its range, a time of more than 10,000 hours, absurd time signatures, a bar
    // start that disagrees with the position. The part that cannot be shown is left out.
    auto runawayPpq = musical (3.2, 120, 4, 4, false);
    // Divided by the 4 quarters of a bar this is 9.25e18, just above the int64 maximum of about
    // 9.22e18. The bar fields are absent, so the bar has to come from this value.
    runawayPpq.ppqPosition = 3.7e19;
    auto hugePpq = runawayPpq;
    hugePpq.ppqPosition = 1.0e300;
    auto hugeNegativePpq = runawayPpq;
    hugeNegativePpq.ppqPosition = -1.0e300;
    auto lastBar = musical (3.2, 120, 4, 4);
    // The shown number is one higher than the count, and adding one to this value would overflow.
    lastBar.barCount = std::numeric_limits<juce::int64>::max();
    auto hugeTime = musical (42.5, 120, 4, 4);
    hugeTime.timeInSeconds = 1.0e300;
    auto tenThousandHours = musical (42.5, 120, 4, 4);
    // The first value that is left out: one second less still shows as 9999:59:59.0.
    tenThousandHours.timeInSeconds = 10000.0 * 3600.0;
    auto widestSignature = musical (3.2, 120, 4, 4, false);
    // The ratio is still an ordinary 4 quarters per bar, so it is the size of the numbers that
    // drops the bar part. For 1024/1024, 3.2 s is 6.4 quarters, 2.4 into the second bar; at 256
    // beats per quarter that is 614.4, hence beat 615.
    widestSignature.timeSignature = juce::AudioPlayHead::TimeSignature { std::numeric_limits<int>::max(), std::numeric_limits<int>::max() };
    auto farBarStart = musical (42.5, 120, 4, 4);
    // The bar count of 21 is still usable, so the bar stays 22, and the beat stops at 4, the last
    // one in 4/4, instead of running far past the bar.
    farBarStart.ppqPositionOfLastBarStart = -1.0e300;
    auto nothingShowable = runawayPpq;
    nothingShowable.timeInSeconds = -1.0e300;

    // Beats follow the denominator: in 6/8 at 90 bpm, 3.33 s is 5 quarters, 2 past the bar start
    // at 3, which is 4 eighths and so beat 5. Times are rounded to tenths before being split into
    // minutes, so 59.96 becomes 1:00.0 and not 0:60.0.
    const Case cases[] {
        { "a run-away PPQ position",          runawayPpq,                         "[0:03.2] " },
        { "a PPQ position of 1e300",          hugePpq,                            "[0:03.2] " },
        { "a PPQ position of -1e300",         hugeNegativePpq,                    "[0:03.2] " },
        { "the last bar a count holds",       lastBar,                            "[0:03.2] " },
        { "a time of 1e300 seconds",          hugeTime,                           "[22.2] " },
        { "10,000 hours",                     tenThousandHours,                   "[22.2] " },
        { "just under 10,000 hours",          timeOnly (10000.0 * 3600.0 - 1.0),  "[9999:59:59.0] " },
        { "a time signature of INT_MAX/INT_MAX", widestSignature,                 "[0:03.2] " },
        { "1024/1024, the widest shown",      musical (3.2, 120, 1024, 1024, false), "[2.615 | 0:03.2] " },
        { "a bar start far from the position", farBarStart,                       "[22.4 | 0:42.5] " },
        { "nothing a stamp can show",         nothingShowable,                    "" },
        { "4/4 at 120",                       musical (42.5, 120, 4, 4),          "[22.2 | 0:42.5] " },
        { "the very start",                   musical (0.0, 120, 4, 4),           "[1.1 | 0:00.0] " },
        { "an hour",                          musical (3600.0, 120, 4, 4),        "[1801.1 | 1:00:00.0] " },
        { "past an hour",                     musical (3725.25, 120, 4, 4),       "[1863.3 | 1:02:05.3] " },
        { "6/8 at 90, beats of an eighth",    musical (10.0, 90, 6, 8),           "[6.1 | 0:10.0] " },
        { "6/8, the fifth eighth",            musical (2.0 + 4.0 / 3.0, 90, 6, 8), "[2.5 | 0:03.3] " },
        { "7/4 at 140",                       musical (30.0, 140, 7, 4),          "[11.1 | 0:30.0] " },
        { "7/4, its last beat",               musical (6.0 / 140.0 * 60.0 + 0.01, 140, 7, 4), "[1.7 | 0:02.6] " },
        { "bar fields left to us",            musical (42.5, 120, 4, 4, false),   "[22.2 | 0:42.5] " },
        { "pre-roll",                         musical (-1.0, 120, 4, 4),          "[0.3 | -0:01.0] " },
        { "pre-roll, time alone",             timeOnly (-75.25),                  "[-1:15.3] " },
        { "a tenth rounds up into a minute",  timeOnly (59.96),                   "[1:00.0] " },
        { "no time signature",                noSignature,                        "[0:42.5] " },
        { "no PPQ position",                  noPpq,                              "[0:42.5] " },
        { "no time",                          noTime,                             "[22.2] " },
        { "nothing",                          PlayheadPosition {},                "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (timeStampText (c.position), c.text) << c.name;
}

TEST (TimeStamp, PositionsThatAreNotFiniteCountAsMissing)
{
    // Starts from JUCE's own type because the conversion in from() is part of what is tested.
    juce::AudioPlayHead::PositionInfo info;
    info.setTimeInSeconds (std::numeric_limits<double>::quiet_NaN());   // a host that gave no sample rate
    info.setPpqPosition (std::numeric_limits<double>::infinity());
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });

    EXPECT_EQ (timeStampText (PlayheadPosition::from (info)), "");

    // Only the time is mended; the PPQ position is still infinite, so the bar part stays out.
    info.setTimeInSeconds (42.5);
    EXPECT_EQ (timeStampText (PlayheadPosition::from (info)), "[0:42.5] ");
}

TEST (TimeStamp, TheProcessorPublishesThePlayHeadOfEachBlockWhileAWindowFollowsIt)
{
    // Hands out whatever the test last stored, and no position at all until then.
    struct FixedPlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        juce::Optional<PositionInfo> position;
    };

    ParchwillowAudioProcessor processor;
    FixedPlayHead playHead;
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    juce::AudioPlayHead::PositionInfo info;
    info.setTimeInSeconds (42.5);
    info.setPpqPosition (85.0);
    // Consistent with the position: 85 is one quarter after the bar start at 84, which makes beat
    // 2 of bar 22.
    info.setPpqPositionOfLastBarStart (84.0);
    info.setBarCount (21);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    info.setIsPlaying (true);
    // This stores a copy, so later changes to info reach the processor only after it is assigned
    // again.
    playHead.position = info;
    buffer.clear();

    // No window follows the play head yet: processing does not read it.
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.getLastPlayheadPosition().has_value());

    processor.startFollowingPlayhead();
    EXPECT_FALSE (processor.getLastPlayheadPosition().has_value());   // nothing processed since
    processor.processBlock (buffer, midi);
    auto published = processor.getLastPlayheadPosition();
    // ASSERT ends the test here, since the next lines dereference the optional.
    ASSERT_TRUE (published.has_value());
    EXPECT_EQ (timeStampText (*published), "[22.2 | 0:42.5] ");
    EXPECT_TRUE (published->isPlaying);

    info.setTimeInSeconds (43.0);
    // Still inside the bar that starts at 84, so the bar fields can stay and only the beat moves,
    // from 2 to 3.
    info.setPpqPosition (86.0);
    playHead.position = info;
    // A bypassed block has to publish too, or the stamp would stand still while the plug-in is
    // bypassed.
    processor.processBlockBypassed (buffer, midi);
    published = processor.getLastPlayheadPosition();
    ASSERT_TRUE (published.has_value());
    EXPECT_EQ (timeStampText (*published), "[22.3 | 0:43.0] ");

    // A host that stops giving a position leaves none to stamp.
    playHead.position = juce::nullopt;
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.getLastPlayheadPosition().has_value());

    // Once no window follows it, the last position is not kept for a window opened later.
    playHead.position = info;
    // Publishing must work again first; otherwise the empty result at the end could come from the
    // missing position above.
    processor.processBlock (buffer, midi);
    ASSERT_TRUE (processor.getLastPlayheadPosition().has_value());
    processor.stopFollowingPlayhead();
    // The play head still gives a position during this block, so an empty result can only come
    // from the following having stopped.
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.getLastPlayheadPosition().has_value());
}
