// libFuzzer target: arbitrary bytes as a restored state. Whatever comes in, the restore must not
// crash, hang or allocate wildly, and the state saved afterwards must be stable: restoring it into a
// fresh processor and saving again gives the same text, parameter values and bytes.

#include "FuzzCheck.h"
#include "PluginProcessor.h"
#include "ProcessorState.h"

using parchwillow::test::save;

namespace
{
    void check (bool condition, const char* what) { parchwillow::test::fuzzCheck (condition, "state fuzzer", what); }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never destroyed: JUCE's shutdown must not run during the static
    // destruction at exit, after the objects it tidies up are gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);

    ParchwillowAudioProcessor first;
    first.setStateInformation (data, (int) size);
    const auto firstSave = save (first);

    ParchwillowAudioProcessor second;
    second.setStateInformation (firstSave.getData(), (int) firstSave.getSize());
    const auto secondSave = save (second);

    check (first.getNotesText() == second.getNotesText(), "the text changed on the second round trip");
    // Each byte of the input becomes at most one U+FFFD (three bytes) of text.
    check (first.getNotesText().toUTF8().sizeInBytes() - 1 <= 3 * size, "the text grew beyond the input");

    for (auto* parameter : first.getParameters())
    {
        auto* a = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        auto* b = second.findParameter (a->getParameterID());
        // Compared on the 0.01 grid: a fresh instance holds its defaults unsnapped (0.2 rather than the
        // grid value just below it), and JUCE's parameter state takes a restored grid value as equal
        // to such a default and leaves the parameter as it is.
        const auto valueA = a->range.snapToLegalValue (a->get());
        const auto valueB = b->range.snapToLegalValue (b->get());

        const auto same = juce::exactlyEqual (valueA, valueB);
        if (! same)
            fprintf (stderr, "%s: %.9g then %.9g\n", a->getParameterID().toRawUTF8(), (double) valueA, (double) valueB);

        check (same, "a parameter value changed on the second round trip");
        check (a->get() >= a->range.start && a->get() <= a->range.end, "a parameter left its range");
    }

    check (firstSave == secondSave, "the saved bytes changed on the second round trip");
    return 0;
}
