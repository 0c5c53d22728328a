// The word an input method is composing, as the text box shows it: underlined, with the server's
// caret in it, and both still visible where the server asks for the word in reverse (Fcitx 5's
// on-the-spot style asks that for the whole word); the text after the caret pushed aside, not hidden.

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) would break its headers.
#include "x11input/CompositionView.h"

using parchwillow::x11input::CompositionView;

namespace
{
    juce::Image drawn (juce::TextEditor& box, CompositionView::Composition composition)
    {
        CompositionView view;
        view.show (box, box.getCaretRectangle(), std::move (composition));
        return view.createComponentSnapshot (view.getLocalBounds());
    }

    /** How many pixels of a part of the image are nearer black than white. */
    int darkPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int dark = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                dark += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
        return dark;
    }

    struct Box
    {
        explicit Box (const juce::String& text, int caret)
        {
            editor.setSize (400, 100);
            editor.setFont (juce::FontOptions (20.0f));
            editor.setColour (juce::TextEditor::textColourId, juce::Colours::black);
            editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
            editor.setText (text, false);
            editor.setCaretPosition (caret);
        }

        juce::TextEditor editor;
    };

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
    Box notes ({}, 0);
    auto& box = notes.editor;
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

TEST (CompositionView, TheTextAfterTheCaretIsPushedAsideNotHidden)
{
    // "1|2", a word composed at the caret: the "2" is drawn after the word, as it will stand once the
    // word is committed; at the end of the line nothing follows the word.
    Box middle ("12", 1), end ("1", 1);
    const auto withRest = drawn (middle.editor, { "nihao", 5, {} });
    const auto atTheEnd = drawn (end.editor, { "nihao", 5, {} });

    ASSERT_EQ (withRest.getHeight(), atTheEnd.getHeight());
    ASSERT_GT (withRest.getWidth(), atTheEnd.getWidth()) << "the view covers only the word";
    const juce::Rectangle<int> afterTheWord (atTheEnd.getWidth(), 0, withRest.getWidth() - atTheEnd.getWidth(), withRest.getHeight());
    EXPECT_GT (darkPixels (withRest, afterTheWord), 10) << "nothing is drawn after the word";
}
