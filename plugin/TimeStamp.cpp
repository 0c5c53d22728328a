#include "TimeStamp.h"

#include <cmath>
#include <cstdlib>
#include <thread>

//==============================================================================
namespace
{
    template <typename Value>
    std::optional<double> finite (const juce::Optional<Value>& value)
    {
        if (value.hasValue() && std::isfinite (static_cast<double> (*value)))
            return static_cast<double> (*value);

        return std::nullopt;
    }

    // What a stamp can show. A host's position beyond these is no place in a project (a host that
    // sends garbage, or a counter that ran away), and the part of the stamp that would show it is
    // left out: times of 10,000 hours and more; bars whose number a double no longer holds exactly
    // (2^53); time signatures of more than 1,024 beats, or beats shorter than a 1,024th note.
    constexpr double maxSeconds = 10000.0 * 3600.0;
    constexpr double maxBars = 9007199254740992.0;
    constexpr int maxSignaturePart = 1024;

    /** "m:ss.s", or "h:mm:ss.s" from an hour on, rounded to a tenth of a second, with a minus sign
        before a time below zero; nothing for a time a stamp cannot show. */
    std::optional<juce::String> timeText (double seconds)
    {
        if (! (std::abs (seconds) < maxSeconds))
            return std::nullopt;

        const auto tenths = std::llround (std::abs (seconds) * 10.0);
        const auto hours = tenths / 36000;
        const auto minutes = (tenths / 600) % 60;
        const auto wholeSeconds = (tenths / 10) % 60;
        const auto tenth = tenths % 10;

        juce::String text (seconds < 0.0 && tenths > 0 ? "-" : "");

        if (hours > 0)
            text << hours << ":" << juce::String (minutes).paddedLeft ('0', 2);
        else
            text << minutes;

        return text << ":" << juce::String (wholeSeconds).paddedLeft ('0', 2) << "." << tenth;
    }

    /** "bar.beat", both counted from 1, or nothing without a PPQ position and a usable time
        signature, or for a position a stamp cannot show. */
    std::optional<juce::String> musicalText (const PlayheadPosition& position)
    {
        if (! position.ppqPosition.has_value() || ! position.timeSignature.has_value())
            return std::nullopt;

        const auto numerator = position.timeSignature->numerator;
        const auto denominator = position.timeSignature->denominator;

        if (numerator <= 0 || denominator <= 0 || numerator > maxSignaturePart || denominator > maxSignaturePart)
            return std::nullopt;

        const auto ppq = *position.ppqPosition;
        const auto quartersPerBeat = 4.0 / denominator;
        const auto quartersPerBar = quartersPerBeat * numerator;

        // A host that gives no bar of its own has kept one time signature from the start.
        const auto bar = position.barCount.has_value() ? (double) *position.barCount
                                                       : std::floor (ppq / quartersPerBar);

        if (! (std::abs (bar) < maxBars))
            return std::nullopt;

        const auto barStart = position.ppqPositionOfLastBarStart.value_or (bar * quartersPerBar);

        // A hair of tolerance, so that a beat that starts exactly where it should is not taken for
        // the end of the one before it. A bar start far from the position (a host's fields that
        // disagree) puts the beat at the bar's first or last.
        const auto beatsIntoBar = std::floor ((ppq - barStart) / quartersPerBeat + 1.0e-9);

        if (std::isnan (beatsIntoBar))
            return std::nullopt;

        const auto beat = (int) juce::jlimit (0.0, (double) (numerator - 1), beatsIntoBar);

        return juce::String ((juce::int64) bar + 1) + "." + juce::String (beat + 1);
    }
}

PlayheadPosition PlayheadPosition::from (const juce::AudioPlayHead::PositionInfo& info) noexcept
{
    PlayheadPosition position;
    position.timeInSeconds = finite (info.getTimeInSeconds());
    position.ppqPosition = finite (info.getPpqPosition());
    position.ppqPositionOfLastBarStart = finite (info.getPpqPositionOfLastBarStart());

    if (const auto bars = info.getBarCount())
        position.barCount = *bars;

    if (const auto signature = info.getTimeSignature())
        position.timeSignature = *signature;

    position.isPlaying = info.getIsPlaying();
    return position;
}

juce::String timeStampText (const PlayheadPosition& position)
{
    const auto musical = musicalText (position);
    const auto time = position.timeInSeconds.has_value() ? timeText (*position.timeInSeconds) : std::nullopt;
    if (musical && time)
        return "[" + *musical + " | " + *time + "] ";

    if (musical || time)
        return "[" + (musical ? *musical : *time) + "] ";

    return {};
}

//==============================================================================
void PublishedPlayhead::publish (const std::optional<PlayheadPosition>& position) noexcept
{
    // An odd sequence number marks a write in progress. Each field is stored with release order, so
    // that a reader who sees any new field also sees the odd number (or a later one) when it checks
    // again. On x86 these are plain stores; no fence is needed, and ThreadSanitizer follows it all.
    constexpr auto release = std::memory_order_release;
    const auto start = sequence.load (std::memory_order_relaxed);
    sequence.store (start + 1, std::memory_order_relaxed);

    juce::uint32 flags = 0;

    if (position.has_value())
    {
        flags |= hasPosition | (position->isPlaying ? juce::uint32 { playing } : 0u);

        if (position->timeInSeconds)             { flags |= hasTime;          timeInSeconds.store (*position->timeInSeconds, release); }
        if (position->ppqPosition)               { flags |= hasPpq;           ppqPosition.store (*position->ppqPosition, release); }
        if (position->ppqPositionOfLastBarStart) { flags |= hasLastBarStart;  ppqPositionOfLastBarStart.store (*position->ppqPositionOfLastBarStart, release); }
        if (position->barCount)                  { flags |= hasBarCount;      barCount.store (*position->barCount, release); }

        if (position->timeSignature)
        {
            flags |= hasTimeSignature;
            numerator.store (position->timeSignature->numerator, release);
            denominator.store (position->timeSignature->denominator, release);
        }
    }

    fields.store (flags, release);
    sequence.store (start + 2, release);
}

std::optional<PlayheadPosition> PublishedPlayhead::read() const noexcept
{
    // Each field is loaded with acquire order, so that the second look at the sequence number
    // cannot happen before any of them: if it is unchanged, no write overlapped the read.
    constexpr auto acquire = std::memory_order_acquire;

    for (;;)
    {
        const auto before = sequence.load (acquire);

        if ((before & 1) != 0)
        {
            std::this_thread::yield();   // a write is in progress: it takes a moment
            continue;
        }

        const auto flags = fields.load (acquire);
        PlayheadPosition position;

        if (flags & hasTime)          position.timeInSeconds = timeInSeconds.load (acquire);
        if (flags & hasPpq)           position.ppqPosition = ppqPosition.load (acquire);
        if (flags & hasLastBarStart)  position.ppqPositionOfLastBarStart = ppqPositionOfLastBarStart.load (acquire);
        if (flags & hasBarCount)      position.barCount = barCount.load (acquire);
        if (flags & hasTimeSignature) position.timeSignature = juce::AudioPlayHead::TimeSignature { numerator.load (acquire),
                                                                                                   denominator.load (acquire) };
        position.isPlaying = (flags & playing) != 0;

        if (sequence.load (std::memory_order_relaxed) == before)
            return (flags & hasPosition) != 0 ? std::optional (position) : std::nullopt;
    }
}
