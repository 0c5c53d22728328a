#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "StateReader.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace
{
    /** JUCE's linear range with a step of 0.01, as AudioParameterFloat makes from a minimum and a
        maximum, except that a normalised value that is not a number stands for `fallback`. Such a
        value can come from a host or a damaged automation lane; it passes every clamp, and would
        otherwise be stored and reach the colours and the font. */
    juce::NormalisableRange<float> rangeWithFallback (float minimum, float maximum, float fallback)
    {
        juce::NormalisableRange<float> range (
            minimum, maximum,
            [fallback] (float start, float end, float proportion)
            {
                return std::isnan (proportion) ? fallback : start + (end - start) * proportion;
            },
            [fallback] (float start, float end, float value)
            {
                return ((std::isnan (value) ? fallback : value) - start) / (end - start);
            });

        range.interval = 0.01f;
        return range;
    }

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
    {
        // A colour channel that is not a number reads as 0, the font size as its default.
        struct Spec { const char* id; const char* name; float minimum, maximum, defaultValue, fallback; };

        // The order fixes the host-facing parameter indices; the IDs are the keys of saved state and
        // of host automation, so none of them may ever change.
        static constexpr Spec specs[] {
            { "text_r",    "Text Red",         0.0f,  1.0f,  1.0f,  0.0f },
            { "text_g",    "Text Green",       0.0f,  1.0f,  1.0f,  0.0f },
            { "text_b",    "Text Blue",        0.0f,  1.0f,  1.0f,  0.0f },
            { "bg_r",      "Background Red",   0.0f,  1.0f,  0.2f,  0.0f },
            { "bg_g",      "Background Green", 0.0f,  1.0f,  0.2f,  0.0f },
            { "bg_b",      "Background Blue",  0.0f,  1.0f,  0.2f,  0.0f },
            { "font_size", "Font Size",        8.0f, 72.0f, 20.0f, 20.0f },
        };

        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        for (const auto& spec : specs)
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { spec.id, 0 },
                                                                     spec.name,
                                                                     rangeWithFallback (spec.minimum,
                                                                                        spec.maximum,
                                                                                        spec.fallback),
                                                                     spec.defaultValue));
        return layout;
    }
}

//==============================================================================
ParchwillowAudioProcessor::ParchwillowAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("Parameters"), createParameterLayout())
{
}

ParchwillowAudioProcessor::~ParchwillowAudioProcessor() = default;

//==============================================================================
const juce::String ParchwillowAudioProcessor::getName() const   { return "Parchwillow"; }

void ParchwillowAudioProcessor::prepareToPlay (double, int)      {}
void ParchwillowAudioProcessor::releaseResources()               {}

void ParchwillowAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // The buffer leaves exactly as it came in; only the play head's position is kept, for time stamps.
    publishPlayheadPosition();
}

void ParchwillowAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A bypassed instance still knows where the host is, so that its window can stamp the notes.
    publishPlayheadPosition();
    AudioProcessor::processBlockBypassed (buffer, midi);
}

void ParchwillowAudioProcessor::publishPlayheadPosition() noexcept
{
    // With no window open nothing can be stamped: the host's position is not read, and the last one
    // is not kept to be stamped into a window opened later.
    if (playheadFollowers.load (std::memory_order_relaxed) == 0)
    {
        if (std::exchange (playheadPublished, false))
            publishedPlayhead.publish (std::nullopt);

        return;
    }

    playheadPublished = true;
    const auto* hostPlayHead = getPlayHead();
    const auto position = hostPlayHead != nullptr ? hostPlayHead->getPosition() : juce::nullopt;

    publishedPlayhead.publish (position.hasValue() ? std::optional (PlayheadPosition::from (*position)) : std::nullopt);
}

bool ParchwillowAudioProcessor::isBusesLayoutSupported (const BusesLayout&) const
{
    // A transparent insert can sit on any channel.
    return true;
}

// No MIDI in either direction, in every format: the LV2 client declares a MIDI input when this is
// true (the VST3 client, built without MIDI input, never asks), and a host then offers MIDI routing.
bool ParchwillowAudioProcessor::acceptsMidi() const              { return false; }
bool ParchwillowAudioProcessor::producesMidi() const             { return false; }
bool ParchwillowAudioProcessor::isMidiEffect() const             { return false; }
double ParchwillowAudioProcessor::getTailLengthSeconds() const   { return 0.0; }

//==============================================================================
bool ParchwillowAudioProcessor::hasEditor() const                { return true; }

juce::AudioProcessorEditor* ParchwillowAudioProcessor::createEditor()
{
    return new ParchwillowAudioProcessorEditor (*this);
}

//==============================================================================
int ParchwillowAudioProcessor::getNumPrograms()                                  { return 1; }
int ParchwillowAudioProcessor::getCurrentProgram()                               { return 0; }
void ParchwillowAudioProcessor::setCurrentProgram (int)                          {}
const juce::String ParchwillowAudioProcessor::getProgramName (int)               { return {}; }
void ParchwillowAudioProcessor::changeProgramName (int, const juce::String&)     {}

//==============================================================================
// The saved state: the notes as UTF-8, one zero byte, then the parameter tree in JUCE's binary form.
void ParchwillowAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto text = getNotesText();

    // copyState first brings the tree up to date with the parameters and copies it under the state's
    // lock; the tree itself is otherwise only brought up to date on a timer on the message thread.
    const auto tree = parameters.copyState();

    // The text and its terminating zero, as writeString writes them, with the length found by
    // strlen: it is the whole note, and strlen is much quicker than counting it character by character.
    const auto* utf8 = text.toRawUTF8();
    juce::MemoryOutputStream stream (destData, true);
    stream.write (utf8, std::strlen (utf8) + 1);
    tree.writeToStream (stream);
}

void ParchwillowAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    const auto size = bytes != nullptr ? static_cast<size_t> (juce::jmax (0, sizeInBytes)) : size_t {};

    // The text runs to the first zero byte, or to the end of the data if there is none.
    auto text = StateReader::textBeforeZero (bytes, size);
    replaceNotes (text.text);

    if (text.numBytes == size)
        return;

    const auto treeOffset = text.numBytes + 1;

    auto tree = StateReader::treeFromBinary (bytes + treeOffset, size - treeOffset);

    if (! tree.isValid())
        return;

    // A stored value that is not a number would pass straight into its parameter; such a value counts
    // as missing, so that the parameter takes its default.
    static const juce::Identifier value ("value");

    for (auto child : tree)
        if (child.hasProperty (value) && std::isnan (static_cast<float> (child[value])))
            child.removeProperty (value, nullptr);

    // The parameter state adds a child or a value for each parameter the tree does not hold; a tree
    // that this would take past the reader's limits is refused like one already past them.
    juce::StringArray parameterIds;

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameterIds.add (ranged->getParameterID());

    if (! StateReader::staysWithinLimitsWithParameters (tree, parameterIds))
        return;

    parameters.replaceState (tree);
}

ParchwillowAudioProcessor::Notes ParchwillowAudioProcessor::getNotes() const
{
    const juce::ScopedLock lock (notesTextLock);
    return { notesText.getText(), notesRestoreCount };
}

bool ParchwillowAudioProcessor::setNotesFromEditor (const juce::String& text, juce::uint32 restoreCountWhenRead)
{
    EditableText previous;   // the replaced text is released after the lock

    {
        const juce::ScopedLock lock (notesTextLock);

        if (restoreCountWhenRead != notesRestoreCount)
            return false;

        std::swap (notesText, previous);
        notesText.assign (text);
    }

    return true;
}

bool ParchwillowAudioProcessor::editNotesFromEditor (juce::Range<int> replaced, const juce::String& replacement,
                                                     int lengthAfter, juce::uint32 restoreCountWhenRead)
{
    const juce::ScopedLock lock (notesTextLock);

    if (restoreCountWhenRead != notesRestoreCount || replaced.getEnd() > notesText.length()
        || notesText.length() - replaced.getLength() + replacement.length() != lengthAfter)
        return false;

    notesText.replace (replaced, replacement);
    return true;
}

void ParchwillowAudioProcessor::replaceNotes (const juce::String& restoredText)
{
    EditableText previous;   // released after the lock

    {
        const juce::ScopedLock lock (notesTextLock);
        std::swap (notesText, previous);
        notesText.assign (restoredText);
        ++notesRestoreCount;
    }

    notesRestored.sendChangeMessage();
}

//==============================================================================
juce::AudioParameterFloat* ParchwillowAudioProcessor::findParameter (const juce::String& parameterId) const
{
    return dynamic_cast<juce::AudioParameterFloat*> (parameters.getParameter (parameterId));
}

juce::uint8 ParchwillowAudioProcessor::channelByteFromValue (float value)
{
    const auto scaled = value * 255.0f;

    // Converting a value that is not finite, or lies beyond any int, would be undefined.
    if (! (std::abs (scaled) < 2147483648.0f))
        return 0;

    return static_cast<juce::uint8> (static_cast<int> (scaled) % 256);
}

std::optional<juce::Colour> ParchwillowAudioProcessor::getColour (const ColourParameterIds& ids) const
{
    auto* red   = findParameter (ids.red);
    auto* green = findParameter (ids.green);
    auto* blue  = findParameter (ids.blue);

    if (red == nullptr || green == nullptr || blue == nullptr)
        return std::nullopt;

    return juce::Colour (channelByteFromValue (red->get()),
                         channelByteFromValue (green->get()),
                         channelByteFromValue (blue->get()));
}

void ParchwillowAudioProcessor::setColour (const ColourParameterIds& ids, juce::Colour colour)
{
    const std::pair<const char*, juce::uint8> channels[] { { ids.red,   colour.getRed() },
                                                           { ids.green, colour.getGreen() },
                                                           { ids.blue,  colour.getBlue() } };
    // A channel that moves to another grid step is the user's edit, and is made as one gesture, as a
    // slider's drag is: hosts that record automation or mark their project modified at a gesture's
    // end see it as such. A channel that lands on the step the parameter already holds (the
    // background picker reports its colour each time the window opens) is written all the same, but
    // as no gesture. Half a step apart, because the default 0.2f is not bit for bit the grid's 0.2.
    for (const auto& [id, byte] : channels)
        if (auto* parameter = findParameter (id))
        {
            const auto value = static_cast<float> (byte) / 255.0f;
            const auto isEdit = std::abs (parameter->convertFrom0to1 (value) - parameter->get()) >= 0.5f * parameter->range.interval;

            if (isEdit)
                parameter->beginChangeGesture();

            parameter->setValueNotifyingHost (value);

            if (isEdit)
                parameter->endChangeGesture();
        }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ParchwillowAudioProcessor();
}
