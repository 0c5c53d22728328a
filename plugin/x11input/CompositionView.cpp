#include "CompositionView.h"

namespace parchwillow::x11input
{
CompositionView::CompositionView()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

void CompositionView::show (juce::Component& textBox, juce::Rectangle<int> caret, Composition newComposition)
{
    composition = std::move (newComposition);

    restOfTheLine.clear();

    // In the text box's own font and colours, so that the word looks as it will once committed.
    if (auto* editor = dynamic_cast<juce::TextEditor*> (&textBox))
    {
        font = editor->getFont();
        textColour = editor->findColour (juce::TextEditor::textColourId);
        backgroundColour = editor->findColour (juce::TextEditor::backgroundColourId);

        // The text after the caret on its line is drawn after the word, pushed aside as the word
        // will push it once committed (cut at the box's edge, where the box would wrap it).
        const auto caretIndex = editor->getCaretPosition();
        const auto lineEnd = editor->getTextIndexAt (editor->getWidth() - 1, caret.getCentreY());

        if (lineEnd > caretIndex)
            restOfTheLine = editor->getTextInRange ({ caretIndex, lineEnd }).upToFirstOccurrenceOf ("\n", false, false)
                                                                           .upToFirstOccurrenceOf ("\r", false, false);
    }
    else
    {
        font = juce::Font (juce::FontOptions ((float) juce::jmax (1, caret.getHeight())));
        textColour = textBox.findColour (juce::Label::textColourId);
        backgroundColour = juce::Colours::white;
    }

    // The text box's background may be see-through: the window behind it shows there.
    if (! backgroundColour.isOpaque())
        backgroundColour = juce::Colours::white.overlaidWith (backgroundColour);

    const auto wordWidth = juce::GlyphArrangement::getStringWidthInt (font, composition.text) + 2;
    const auto restWidth = restOfTheLine.isEmpty() ? 0 : juce::GlyphArrangement::getStringWidthInt (font, restOfTheLine);
    const auto height = juce::jmax (caret.getHeight(), juce::roundToInt (font.getHeight()));

    // Over the text after the caret, the word kept inside the box when the caret is near its right edge.
    const auto x = juce::jmax (0, juce::jmin (caret.getX(), textBox.getWidth() - wordWidth));
    const auto width = juce::jmax (wordWidth, juce::jmin (wordWidth + restWidth, textBox.getWidth() - x));

    if (getParentComponent() != &textBox)
        textBox.addAndMakeVisible (this);

    setBounds (x, caret.getY(), width, height);
    toFront (false);
    repaint();
}

void CompositionView::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    const auto& text = composition.text;
    const auto xOf = [&] (int index)
    {
        return juce::GlyphArrangement::getStringWidth (font, text.substring (0, juce::jlimit (0, text.length(), index)));
    };

    const auto baseline = (float) getHeight() - font.getDescent();
    g.setFont (font);

    for (auto range : composition.highlighted)
    {
        const juce::Rectangle<float> area (xOf (range.getStart()), 0.0f, xOf (range.getEnd()) - xOf (range.getStart()), (float) getHeight());
        g.setColour (textColour);
        g.fillRect (area);
    }

    g.setColour (textColour);
    g.drawSingleLineText (text, 0, juce::roundToInt (baseline));
    g.drawSingleLineText (restOfTheLine, juce::roundToInt (xOf (text.length())), juce::roundToInt (baseline));

    // The highlighted characters again, in the background's colour on the text's.
    for (auto range : composition.highlighted)
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (juce::Rectangle<float> (xOf (range.getStart()), 0.0f, xOf (range.getEnd()) - xOf (range.getStart()), (float) getHeight()).getSmallestIntegerContainer());
        g.setColour (backgroundColour);
        g.drawSingleLineText (text, 0, juce::roundToInt (baseline));
    }

    // Underlined, as composed text is everywhere, with the server's caret in it; where the server
    // asks for the text in reverse, the underline and the caret are reversed too, so that they show.
    const auto underline = juce::jmax (1.0f, font.getHeight() / 15.0f);
    const auto drawUnderlineAndCaret = [&]
    {
        g.fillRect (0.0f, baseline + font.getDescent() * 0.5f, xOf (text.length()), underline);
        g.fillRect (xOf (composition.caret), 0.0f, juce::jmax (1.0f, font.getHeight() / 12.0f), (float) getHeight());
    };

    g.setColour (textColour);
    drawUnderlineAndCaret();

    for (auto range : composition.highlighted)
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (juce::Rectangle<float> (xOf (range.getStart()), 0.0f, xOf (range.getEnd()) - xOf (range.getStart()), (float) getHeight()).getSmallestIntegerContainer());
        g.setColour (backgroundColour);
        drawUnderlineAndCaret();
    }
}
} // namespace parchwillow::x11input
