// The word an input method is composing, as the text box shows it: underlined, with the server's
// caret in it, and both still visible where the server asks for the word in reverse (Fcitx 5's
// on-the-spot style asks that for the whole word).

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) would break its headers.
#include "x11input/CompositionView.h"

using parchwillow::x11input::CompositionView;

namespace
{
    juce::Image drawn (juce::TextEditor& box, CompositionView::Composition composition)
    {
        CompositionView view;
        view.show (box, { 10, 10, 2, 24 }, std::move (composition));
        return view.createComponentSnapshot (view.getLocalBounds());
    }

    /** The rows (or columns) in which every pixel of the image's inner part is nearer this colour
        (black or white) than the other: drawn at fractional positions, lines are smoothed. */
    std::vector<int> solidLines (const juce::Image& image, juce::Colour colour, bool rows)
    {
        std::vector<int> lines;
        // The view is two pixels wider than the word: those columns are never the caret.
        const auto count = rows ? image.getHeight() : image.getWidth() - 2;
        const auto length = rows ? image.getWidth() : image.getHeight();

        for (int line = 0; line < count; ++line)
        {
            bool solid = true;
            for (int at = rows ? 2 : 0; at < (rows ? length - 2 : length) && solid; ++at)
                solid = std::abs ((rows ? image.getPixelAt (at, line) : image.getPixelAt (line, at)).getBrightness()
                                  - colour.getBrightness()) < 0.5f;
            if (solid)
                lines.push_back (line);
        }
        return lines;
    }
}

TEST (CompositionView, TheUnderlineAndTheCaretShowInAReversedWordToo)
{
    juce::TextEditor box;
    box.setSize (400, 100);
    box.setFont (juce::FontOptions (20.0f));
    box.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    box.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    const juce::String word ("nihao");

    // As plain composed text: an underline and a caret in the text's colour.
    const auto plain = drawn (box, { word, 2, {} });
    const auto underline = solidLines (plain, juce::Colours::black, true);
    const auto caret = solidLines (plain, juce::Colours::black, false);
    ASSERT_FALSE (underline.empty()) << "no underline under the composed word";
    ASSERT_FALSE (caret.empty()) << "no caret in the composed word";

    // Reversed: the same underline and caret, in the background's colour on the text's.
    const auto reversed = drawn (box, { word, 2, { juce::Range<int> (0, word.length()) } });
    ASSERT_EQ (reversed.getBounds(), plain.getBounds());
    const auto reversedUnderline = solidLines (reversed, juce::Colours::white, true);
    const auto reversedCaret = solidLines (reversed, juce::Colours::white, false);
    EXPECT_EQ (reversedUnderline, underline);
    EXPECT_EQ (reversedCaret, caret);
}
