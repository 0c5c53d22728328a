// libFuzzer target: arbitrary bytes as a note restored into the plug-in and shown in its window, so
// that JUCE's text shaper and the text box's layout meet every script, emoji sequence, combining
// mark, bidi control and broken UTF-8 (repaired on restore) that a note can hold. The window is laid
// out and painted, a key's worth of the note's own text goes in at its middle, a few characters go
// out and come back with an undo, and it is laid out again narrower and at another font height.
// Nothing may crash, trip a sanitizer or hang, and the edited text must reach the processor as the
// box holds it.

#include "FuzzCheck.h"
#include "Components.h"
#include "MessageLoop.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
    void check (bool condition, const char* what) { parchwillow::test::fuzzCheck (condition, "text layout fuzzer", what); }

    void paint (juce::Component& editor)
    {
        editor.createComponentSnapshot (editor.getLocalBounds());
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never destroyed, as in the state fuzzer.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new ParchwillowAudioProcessor();
    juce::ignoreUnused (juce);

    // The note is the input up to its first zero byte; what follows, if anything, is a parameter tree.
    processor->setStateInformation (data, (int) size);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        paint (*editor);

        auto& notes = parchwillow::test::child<juce::TextEditor> (*editor);
        const auto text = notes.getText();
        notes.setCaretPosition (text.length() / 2);
        notes.insertTextAtCaret (text.substring (0, 4));
        paint (*editor);

        // A few characters deleted from a third of the way along, the deletion undone. The caret
        // moves first, as a user's key moves it, so that the undo takes back the deletion alone.
        const auto inserted = notes.getText();
        notes.moveCaretToEnd (false);
        const juce::Range<int> deleted { inserted.length() / 3, juce::jmin (inserted.length(), inserted.length() / 3 + 5) };
        notes.setHighlightedRegion (deleted);
        notes.deleteBackwards (false);
        paint (*editor);
        check (notes.getText() == inserted.substring (0, deleted.getStart()) + inserted.substring (deleted.getEnd()),
               "the deletion took other characters");
        notes.undo();
        paint (*editor);
        check (notes.getText() == inserted, "undoing the deletion did not give the text back");

        editor->setSize (180, 300);
        processor->findParameter ("font_size")->setValueNotifyingHost ((float) (size % 100) / 100.0f);
        parchwillow::host::dispatchPendingMessages();
        paint (*editor);

        check (processor->getNotesText() == notes.getText(), "the edited text did not reach the processor");
    }

    parchwillow::host::dispatchPendingMessages();
    return 0;
}
