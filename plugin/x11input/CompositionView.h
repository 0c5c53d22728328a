#pragma once

#include "X11Headers.h"

namespace parchwillow::x11input
{
/**
    The word an input method is composing, drawn in the text box at its caret and underlined, as
    desktop applications show it (the part being converted, if the server marks one, in reverse),
    with the rest of the caret's line after it, pushed aside as the word will push it.

    It is a view laid over the text box, not text in it: what is being composed is not yet the
    user's text, so it never reaches the box's text, its undo history or anything the box reports,
    and a save made while a word is being composed holds the text as it was. The server commits the
    word as text when it is done, and the view goes.
*/
class CompositionView final : public juce::Component
{
public:
    /** What is being composed: its text, where the server's caret is in it (in characters), and the
        characters the server highlights. */
    struct Composition
    {
        juce::String text;
        int caret = 0;
        juce::Array<juce::Range<int>> highlighted;
    };

    CompositionView();

    /** Shows the composition in the text box, at the caret's rectangle (in the box's coordinates). */
    void show (juce::Component& textBox, juce::Rectangle<int> caret, Composition);

    void paint (juce::Graphics&) override;

private:
    juce::Font font { juce::FontOptions() };
    juce::Colour textColour, backgroundColour;
    juce::GlyphArrangement glyphs;
    Composition composition;
    juce::String restOfTheLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompositionView)
};
} // namespace parchwillow::x11input
