#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

//==============================================================================
/** What a time stamp needs of the host's play head: each field as the host gave it, if it did. */
struct PlayheadPosition
{
    std::optional<double> timeInSeconds;
    std::optional<double> ppqPosition;
    std::optional<double> ppqPositionOfLastBarStart;
    std::optional<juce::int64> barCount;
    std::optional<juce::AudioPlayHead::TimeSignature> timeSignature;
    bool isPlaying = false;

    /** The fields of a host's position; a time or position that is not finite counts as missing. */
    static PlayheadPosition from (const juce::AudioPlayHead::PositionInfo& info) noexcept;
};

/** The text a time stamp inserts: "[" bar "." beat " | " time "] ", bars and beats counted from 1 and
    the time as m:ss.s, or h:mm:ss.s from an hour on, with a minus sign before it. Without a musical
    position (a PPQ position and a time signature) the stamp holds the time alone, without a time
    the position alone; with neither it is empty. */
juce::String timeStampText (const PlayheadPosition& position);

//==============================================================================
/**
    The play head's latest position, published by the audio thread and read by the message thread.
    Neither thread waits for the other and neither allocates: it is a sequence lock, whose writer
    never waits and whose reader reads again if a write overlapped its read. One thread at a time
    may publish.
*/
class PublishedPlayhead
{
public:
    /** Called on the audio thread with the host's position for the block, or nothing if it gave none. */
    void publish (const std::optional<PlayheadPosition>& position) noexcept;

    /** The latest published position, or nothing if none was published or the last held nothing. */
    std::optional<PlayheadPosition> read() const noexcept;

private:
    enum Field : juce::uint32
    {
        hasPosition = 1 << 0, hasTime = 1 << 1, hasPpq = 1 << 2, hasLastBarStart = 1 << 3,
        hasBarCount = 1 << 4, hasTimeSignature = 1 << 5, playing = 1 << 6
    };

    // Every field is an atomic of its own (stored with release, loaded with acquire order), so that a
    // read that overlaps a write is never a data race; the sequence number tells a torn read from a
    // whole one.
    std::atomic<juce::uint32> sequence { 0 };
    std::atomic<juce::uint32> fields { 0 };
    std::atomic<double> timeInSeconds { 0.0 }, ppqPosition { 0.0 }, ppqPositionOfLastBarStart { 0.0 };
    std::atomic<juce::int64> barCount { 0 };
    std::atomic<int> numerator { 4 }, denominator { 4 };
};
