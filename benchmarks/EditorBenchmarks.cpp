// The notes window in-process, with a long note: opening it, typing into it and dragging the font
// slider, each with the paint it causes. The bare baseline's window is opened beside it.

#include "PluginEditor.h"
#include "baseline/BaselineProcessor.h"
#include "Components.h"
#include "MessageLoop.h"
#include "ProcessorState.h"
#include "StateBlob.h"

#include "BenchmarkMain.h"

#include <algorithm>
#include <vector>

using parchwillow::host::dispatchPendingMessages;
using parchwillow::test::child;

namespace
{
    /** Notes that read like prose to the text layout: words drawn from a vocabulary of 20,000 with
        Zipf's law (as word frequencies in natural text fall), in lines of about twelve words. How
        often words repeat matters, because the text box measures each distinct word once. */
    juce::String noteOfSize (int bytes)
    {
        juce::Random random (42);
        std::vector<juce::String> vocabulary;
        std::vector<double> cumulative;
        double total = 0;
        for (int rank = 1; rank <= 20000; ++rank)
        {
            juce::String word;
            for (int letters = 2 + random.nextInt (8); --letters >= 0;)
                word << (juce::juce_wchar) ('a' + random.nextInt (26));
            vocabulary.push_back (word);
            cumulative.push_back (total += 1.0 / rank);
        }

        juce::MemoryOutputStream text;
        for (int word = 0; (int) text.getDataSize() < bytes; ++word)
        {
            const auto pick = std::lower_bound (cumulative.begin(), cumulative.end(), random.nextDouble() * total);
            text << vocabulary[(size_t) (pick - cumulative.begin())] << (word % 12 == 11 ? "\n" : " ");
        }
        return text.toString().substring (0, bytes);
    }

    /** What the window's first paint draws: the whole editor. */
    void paintAll (juce::Component& c)
    {
        benchmark::DoNotOptimize (c.createComponentSnapshot (c.getLocalBounds()));
    }

    /** Runs the message loop until the window's text box holds all of its note (a long one goes in a
        part at a time, each on a pass of its own); returns the longest pass, in milliseconds. */
    double showAllOfTheNote (juce::AudioProcessorEditor& editor)
    {
        auto& notes = child<NotesTextEditor> (editor);
        double longest = 0;

        while (! notes.showsAllOfItsText())
        {
            const auto started = juce::Time::getMillisecondCounterHiRes();
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
            longest = std::max (longest, juce::Time::getMillisecondCounterHiRes() - started);
        }

        return longest;
    }

    /** The processor with a note, and its window open. */
    struct OpenNotes
    {
        explicit OpenNotes (int noteBytes)
            : editor (withNote (processor, noteBytes).createEditor()),
              notes (child<juce::TextEditor> (*editor)),
              slider (child<juce::Slider> (*editor))
        {
            paintAll (*editor);
            showAllOfTheNote (*editor);
            dispatchPendingMessages();
        }

        static ParchwillowAudioProcessor& withNote (ParchwillowAudioProcessor& p, int noteBytes)
        {
            p.setNotesFromEditor (noteOfSize (noteBytes), p.getNotes().restoreCount);
            return p;
        }

        ~OpenNotes()
        {
            editor.reset();
            dispatchPendingMessages();
        }

        /** A key pressed in the text box, the change reaching the processor and the box painting it. */
        void press (const juce::KeyPress& key)
        {
            notes.keyPressed (key);
            dispatchPendingMessages();
            paintAll (notes);
        }

        ParchwillowAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        juce::TextEditor& notes;
        juce::Slider& slider;
    };
}

//==============================================================================
/** Opens the processor's editor, lays it out and paints it, then closes it outside the timing. */
static void timeOpening (benchmark::State& state, juce::AudioProcessor& processor)
{
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        paintAll (*editor);
        state.PauseTiming();
        editor.reset();
        dispatchPendingMessages();
        state.ResumeTiming();
    }
}

static void OpenEditor (benchmark::State& state)
{
    ParchwillowAudioProcessor processor;
    processor.setNotesFromEditor (noteOfSize ((int) state.range (0)), 0);
    timeOpening (state, processor);
}
BENCHMARK (OpenEditor)->Arg (0)->Arg (10 << 10)->Arg (100 << 10)->Arg (1 << 20)->Arg (4 << 20)->Arg (16 << 20)->Arg (64 << 20)
    ->Unit (benchmark::kMillisecond);

/** Opening the window on a long note, as above, and then the passes of the message loop that put
    the rest of the note into it; the longest of them is reported as `longest_pass_ms`. */
static void OpenEditorUntilAllShown (benchmark::State& state)
{
    ParchwillowAudioProcessor processor;
    processor.setNotesFromEditor (noteOfSize ((int) state.range (0)), 0);
    double longest = 0;

    for (auto _ : state)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        paintAll (*editor);
        longest = std::max (longest, juce::Time::getMillisecondCounterHiRes() - started);
        longest = std::max (longest, showAllOfTheNote (*editor));
        state.PauseTiming();
        editor.reset();
        dispatchPendingMessages();
        state.ResumeTiming();
    }

    state.counters["longest_pass_ms"] = longest;
}
BENCHMARK (OpenEditorUntilAllShown)->Arg (16 << 20)->Arg (64 << 20)->Unit (benchmark::kMillisecond);

static void OpenBaselineEditor (benchmark::State& state)
{
    BaselineAudioProcessor processor;
    timeOpening (state, processor);
}
BENCHMARK (OpenBaselineEditor)->Unit (benchmark::kMillisecond);

//==============================================================================
/** One typed character at the start, in the middle or at the end of the note (`where` of its
    length along it), then the change reaching the processor and the text box painting it. A key at
    the start moves all of the note's lines. */
static void Keystroke (benchmark::State& state, double where)
{
    OpenNotes open ((int) state.range (0));
    const auto atEnd = where >= 1.0;
    const auto position = (int) (open.notes.getTotalNumChars() * where);

    for (auto _ : state)
    {
        open.notes.setCaretPosition (atEnd ? open.notes.getTotalNumChars() : position);
        open.press (juce::KeyPress ('x', 0, 'x'));
    }
}
BENCHMARK_CAPTURE (Keystroke, end, 1.0)->Arg (10 << 10)->Arg (100 << 10)->Arg (1 << 20)->Arg (4 << 20)->Arg (16 << 20)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (Keystroke, middle, 0.5)->Arg (10 << 10)->Arg (100 << 10)->Arg (1 << 20)->Arg (4 << 20)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (Keystroke, start, 0.0)->Arg (100 << 10)->Arg (1 << 20)->Arg (4 << 20)
    ->Unit (benchmark::kMillisecond);

/** One backspace at the start or in the middle of the note, then the change reaching the processor
    and the text box painting it. Each deletes a character typed there first, outside the timing, so
    that the note keeps its length. */
static void Backspace (benchmark::State& state, double where)
{
    OpenNotes open ((int) state.range (0));
    const auto position = (int) (open.notes.getTotalNumChars() * where);

    for (auto _ : state)
    {
        state.PauseTiming();
        open.notes.setCaretPosition (position);
        open.press (juce::KeyPress ('x', 0, 'x'));
        state.ResumeTiming();

        open.press (juce::KeyPress (juce::KeyPress::backspaceKey));
    }
}
BENCHMARK_CAPTURE (Backspace, start, 0.0)->Arg (100 << 10)->Arg (1 << 20)->Arg (4 << 20)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (Backspace, middle, 0.5)->Arg (100 << 10)->Arg (1 << 20)->Arg (4 << 20)->Unit (benchmark::kMillisecond);

/** What an edit copies: the whole note out of the text box, handed to the processor, as the window
    does once for each edit that changed the text. The host benchmarks' memcpy of the same size is
    the reference. */
static void CopyOfTheNotesPerEdit (benchmark::State& state)
{
    OpenNotes open ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (open.processor.setNotesFromEditor (open.notes.getText(),
                                                                     open.processor.getNotes().restoreCount));
}
BENCHMARK (CopyOfTheNotesPerEdit)->Arg (10 << 10)->Arg (100 << 10)->Arg (1 << 20)->Arg (4 << 20)
    ->Unit (benchmark::kMicrosecond);

/** One typed character in the middle of a note that is a single word far wider than the box (a
    pasted URL or a line of symbols without a space), which the box breaks across many lines. The
    word is of as many characters as the first argument says: Latin letters, (second argument 1)
    replacement characters, which the default typeface lacks and a fallback font draws, or (2) CJK
    ideographs in no repeating order, as a line of Chinese without punctuation is. */
static void KeystrokeInALongWord (benchmark::State& state)
{
    OpenNotes open (0);
    juce::String word;
    for (int i = 0; i < (int) state.range (0); ++i)
        word << (state.range (1) == 0 ? (juce::juce_wchar) ('a' + i % 26)
               : state.range (1) == 1 ? (juce::juce_wchar) 0xfffd
                                      : (juce::juce_wchar) (0x4e00 + (i * 7919) % 20000));
    open.notes.setText (word);
    dispatchPendingMessages();
    paintAll (open.notes);

    for (auto _ : state)
    {
        open.notes.setCaretPosition (open.notes.getTotalNumChars() / 2);
        open.press (juce::KeyPress ('x', 0, 'x'));
    }
}
BENCHMARK (KeystrokeInALongWord)->Args ({ 10000, 0 })->Args ({ 1000, 1 })->Args ({ 10000, 1 })->Args ({ 10000, 2 })
    ->Unit (benchmark::kMillisecond);

/** One step of a drag of the font slider upwards from 20, with the pass of the message loop and the
    paint that follow it. A step is the slider's interval (0.01 point, the font size parameter's),
    the smallest that changes the height. */
static void SliderDragStep (benchmark::State& state)
{
    OpenNotes open ((int) state.range (0));
    double height = 20.0, step = open.slider.getInterval();

    for (auto _ : state)
    {
        if (height + step > 36.0 || height + step < 20.0)
            step = -step;
        height += step;
        open.slider.setValue (height, juce::sendNotificationSync);
        dispatchPendingMessages();
        paintAll (open.notes);
    }
}
BENCHMARK (SliderDragStep)->Arg (10 << 10)->Arg (100 << 10)->Arg (1 << 20)->Arg (4 << 20)->Unit (benchmark::kMillisecond);

//==============================================================================
/** A host's restore of a note into the open window, as a project revert or a preset does: the state
    handed to the processor, the message that tells the window, and the window's paint. */
static void RestoreIntoOpenEditor (benchmark::State& state, bool untilAllShown)
{
    OpenNotes open (0);
    const auto noteBytes = (int) state.range (0);
    const auto note = noteOfSize (noteBytes).toStdString();
    const juce::MemoryBlock states[] { parchwillow::test::StateBlob::blob (note, {}),
                                       parchwillow::test::StateBlob::blob (note.substr (0, note.size() - 1), {}) };
    int next = 0;
    double longest = 0;

    for (auto _ : state)
    {
        // Two notes in turn, so that each restore changes what the window shows.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        parchwillow::test::restore (open.processor, states[next ^= 1]);
        dispatchPendingMessages();
        paintAll (open.notes);
        longest = std::max (longest, juce::Time::getMillisecondCounterHiRes() - started);

        if (untilAllShown)
            longest = std::max (longest, showAllOfTheNote (*open.editor));
    }

    state.counters["longest_pass_ms"] = longest;
}
BENCHMARK_CAPTURE (RestoreIntoOpenEditor, firstPass, false)->Arg (1 << 20)->Arg (4 << 20)->Arg (16 << 20)->Arg (64 << 20)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (RestoreIntoOpenEditor, untilAllShown, true)->Arg (16 << 20)->Arg (64 << 20)->Unit (benchmark::kMillisecond);

/** Ctrl+A, or Shift+Ctrl+End from the start, in the open window, and the paint of the selection. */
static void SelectAll (benchmark::State& state, bool byKeysFromTheStart)
{
    OpenNotes open ((int) state.range (0));

    for (auto _ : state)
    {
        state.PauseTiming();
        open.notes.setCaretPosition (0);
        paintAll (open.notes);
        state.ResumeTiming();

        open.press (byKeysFromTheStart ? juce::KeyPress (juce::KeyPress::endKey, juce::ModifierKeys::shiftModifier
                                                                                 | juce::ModifierKeys::ctrlModifier, 0)
                                       : juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 'a'));
    }
}
BENCHMARK_CAPTURE (SelectAll, ctrlA, false)->Arg (10 << 10)->Arg (30 << 10)->Arg (60 << 10)->Arg (1 << 20)->Arg (16 << 20)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (SelectAll, shiftCtrlEnd, true)->Arg (10 << 10)->Arg (60 << 10)->Arg (16 << 20)
    ->Unit (benchmark::kMillisecond);

//==============================================================================
int main (int argc, char** argv)
{
    return runBenchmarks (argc, argv);
}
