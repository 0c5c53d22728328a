#include "PluginEditor.h"

#include "x11input/X11Input.h"

#include <cstring>

namespace
{
    /** Whether two texts are the same, byte for byte: juce::String's comparison decodes every
        character, which for a long note takes milliseconds. */
    bool sameText (const juce::String& a, const juce::String& b)
    {
        const auto* x = a.toRawUTF8();
        const auto* y = b.toRawUTF8();
        const auto size = a.getNumBytesAsUTF8();
        return x == y || (size == b.getNumBytesAsUTF8() && std::memcmp (x, y, size) == 0);
    }

    constexpr const char* colourParameterIds[] { textColourParameterIds.red, textColourParameterIds.green,
                                                 textColourParameterIds.blue, backgroundColourParameterIds.red,
                                                 backgroundColourParameterIds.green, backgroundColourParameterIds.blue };
}

//==============================================================================
ParchwillowAudioProcessorEditor::ParchwillowAudioProcessorEditor (ParchwillowAudioProcessor& p)
    : AudioProcessorEditor (&p), audioProcessor (p)
{
    // Keys of every layout, keys the window leaves to the host, and input methods, in its X11 windows.
    parchwillow::x11input::install();

    auto* fontSize = audioProcessor.findParameter ("font_size");

    const auto textColour = audioProcessor.getColour (textColourParameterIds).value_or (juce::Colour (0xff000000));
    const auto bgColour = audioProcessor.getColour (backgroundColourParameterIds).value_or (juce::Colour (0xff000000));

    notesEditor.setColour (juce::TextEditor::textColourId, textColour);
    notesEditor.setColour (juce::TextEditor::backgroundColourId, bgColour);

    if (fontSize != nullptr)
        notesEditor.setFont (notesFont (fontSize->get()));

    // The text itself comes last, once the box is multi-line and has its size: the box lays out
    // its whole text again whenever one of those changes.
    notesEditor.setMultiLine (true, true);
    notesEditor.setReturnKeyStartsNewLine (true);
    // Every edit goes to the processor inside the key press that made it, so a host that saves while
    // the window is open stores what the user sees. The text box's own (later) change message stays
    // as a backstop for changes made some other way, such as by a screen reader.
    notesEditor.onEdit = [this] { storeNotes (true); };
    notesEditor.onTextChange = [this] { storeNotes (false); };
    audioProcessor.startFollowingPlayhead();
    notesEditor.timeStampToInsert = [this]
    {
        const auto position = audioProcessor.getLastPlayheadPosition();
        return position.has_value() ? timeStampText (*position) : juce::String();
    };
    addAndMakeVisible (notesEditor);

    fontSizeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    fontSizeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    fontSizeSlider.setRange (8.0, 72.0, 1.0);
    addAndMakeVisible (fontSizeSlider);

    fontSizeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.parameters, "font_size", fontSizeSlider);
    // A drag moves the slider many times between two paints; the text takes only the latest height.
    fontSizeSlider.onValueChange = [this]
    {
        fontSizeChanged = true;
        triggerAsyncUpdate();
    };

    textColourButton.setButtonText ("Text Color");
    textColourButton.onClick = [this] { toggleSelector (textColourSelector, bgColourSelector); };
    addAndMakeVisible (textColourButton);

    bgColourButton.setButtonText ("BG Color");
    bgColourButton.onClick = [this] { toggleSelector (bgColourSelector, textColourSelector); };
    addAndMakeVisible (bgColourButton);

    // A picker that starts at a colour other than its initial white posts one change message here.
    const std::tuple<juce::ColourSelector&, const char*, juce::Colour> selectors[] {
        { textColourSelector, "Text Color",       textColour },
        { bgColourSelector,   "Background Color", bgColour },
    };

    for (auto& [selector, name, colour] : selectors)
    {
        selector.setName (name);
        selector.setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
        selector.addChangeListener (this);
        selector.setCurrentColour (colour, juce::sendNotification);
        addAndMakeVisible (selector);
        selector.setVisible (false);
    }

    // Colours the host sets (automation, a preset) show at once, as picked ones do.
    for (const auto* id : colourParameterIds)
        audioProcessor.parameters.addParameterListener (id, this);

    audioProcessor.notesRestored.addChangeListener (this);

    setSize (audioProcessor.editorSize.x, audioProcessor.editorSize.y);
    setResizable (true, true);

    // A long note goes into the box a part at a time; only once it is all there do the box and the
    // processor agree on it.
    notesEditor.onAllOfTheTextShown = [this] { agreeOnShownNotes(); };
    const auto notes = audioProcessor.getNotes();
    notesRestoreCount = notes.restoreCount;
    notesEditor.showText (notes.text, true);

    if (notesEditor.showsAllOfItsText())
        agreeOnShownNotes();
}

ParchwillowAudioProcessorEditor::~ParchwillowAudioProcessorEditor()
{
    for (const auto* id : colourParameterIds)
        audioProcessor.parameters.removeParameterListener (id, this);

    audioProcessor.notesRestored.removeChangeListener (this);
    audioProcessor.stopFollowingPlayhead();
    storeNotes (false);
    textColourSelector.removeChangeListener (this);
    bgColourSelector.removeChangeListener (this);
}

juce::Font ParchwillowAudioProcessorEditor::notesFont (float height)
{
    return juce::Font (juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain)
                           .withMetricsKind (juce::TypefaceMetricsKind::legacy));
}

//==============================================================================
void ParchwillowAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::darkgrey);
}

void ParchwillowAudioProcessorEditor::resized()
{
    // Only a window on the screen has a size the user gave it.
    if (isShowing())
        audioProcessor.editorSize = { getWidth(), getHeight() };

    juce::Rectangle<int> area (10, 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 20));

    const auto controlRow = area.removeFromBottom (juce::jmin (30, area.getHeight()));

    juce::FlexBox row;
    row.items.add (juce::FlexItem (textColourButton).withFlex (1.0f));
    row.items.add (juce::FlexItem (bgColourButton).withFlex (1.0f));
    row.items.add (juce::FlexItem (fontSizeSlider).withFlex (3.0f));
    row.performLayout (controlRow);

    if (textColourSelector.isVisible())
        textColourSelector.setBounds (area.removeFromBottom (juce::jmin (250, area.getHeight())));
    else if (bgColourSelector.isVisible())
        bgColourSelector.setBounds (area.removeFromBottom (juce::jmin (250, area.getHeight())));

    area.removeFromBottom (juce::jmin (5, area.getHeight()));
    notesEditor.setBounds (area);
}

//==============================================================================
void ParchwillowAudioProcessorEditor::toggleSelector (juce::ColourSelector& toToggle, juce::ColourSelector& toHide)
{
    toToggle.setVisible (! toToggle.isVisible());
    toHide.setVisible (false);
    resized();
}

void ParchwillowAudioProcessorEditor::parameterChanged (const juce::String&, float)
{
    // However many channels change before the next pass, the text box is coloured once.
    parameterColoursChanged = true;
    triggerAsyncUpdate();
}

void ParchwillowAudioProcessorEditor::handleAsyncUpdate()
{
    if (parameterColoursChanged.exchange (false))
        applyParameterColours();

    // The font is applied after the colours, as it takes the text colour with it to all of the text.
    if (std::exchange (fontSizeChanged, false))
        applyFontSizeToAllText();
}

void ParchwillowAudioProcessorEditor::applyFontSizeToAllText()
{
    notesEditor.applyFontToAllText (notesFont (static_cast<float> (fontSizeSlider.getValue())), true);
}

void ParchwillowAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &audioProcessor.notesRestored)
    {
        showRestoredNotes();
        return;
    }

    // A picked colour goes to the host parameters; the text box then shows the colours the
    // parameters hold, which are snapped to their 0.01 grid. The picker keeps the colour as picked.
    if (source == &textColourSelector)
        audioProcessor.setColour (textColourParameterIds, textColourSelector.getCurrentColour());
    else if (source == &bgColourSelector)
        audioProcessor.setColour (backgroundColourParameterIds, bgColourSelector.getCurrentColour());

    // The writes above have asked for the colours to be applied; they are applied now, and not again.
    parameterColoursChanged = false;
    applyParameterColours();
}

void ParchwillowAudioProcessorEditor::applyParameterColours()
{
    // The text colour goes to all of the text as well as to what is typed next; only the colours of
    // the text's runs change, so the text is not laid out again.
    if (const auto colour = audioProcessor.getColour (textColourParameterIds))
        notesEditor.applyColourToAllText (*colour, true);

    if (const auto colour = audioProcessor.getColour (backgroundColourParameterIds))
        notesEditor.setColour (juce::TextEditor::backgroundColourId, *colour);

    notesEditor.repaint();
}

//==============================================================================
void ParchwillowAudioProcessorEditor::storeNotes (bool madeByTheUser)
{
    // Only edits are written back. The text box turns CR LF line breaks into LF, so writing back text
    // the user has not touched would still change the stored notes. The box's change count says
    // whether there is anything to write without a look at the text.
    const auto changeCount = notesEditor.getTextChangeCount();

    // While a long note is still going into the box, the box holds only its start, and the
    // processor the whole of it; the user has made no edit (an edit puts the rest in first).
    if (changeCount == notesChangeCountAgreed || ! notesEditor.showsAllOfItsText())
        return;

    // An edit of text the processor holds as the box does goes to it as the edit alone: a key costs
    // no copy of the note. Anything else (undo and redo, which change the text another way, or a
    // first edit of notes with CR LF) costs one copy of the box's text.
    if (const auto& edit = notesEditor.getLastEdit();
        edit.has_value() && processorHoldsTheBoxText && edit->changeCountBefore == notesChangeCountAgreed
        && edit->changeCountAfter == changeCount)
    {
        if (audioProcessor.editNotesFromEditor (edit->replaced, edit->replacement, notesEditor.getTotalNumChars(),
                                                notesRestoreCount))
        {
            notesAgreedWithProcessor.reset();
            notesChangeCountAgreed = changeCount;
            tellHostOfEdit();
            return;
        }
    }

    auto text = notesEditor.getText();

    // A change the user did not make may be none: the box sets the text it was given once more when
    // that text comes back through its text Value, a pass later (with LF in place of CR LF).
    if (! madeByTheUser && notesAgreedWithProcessor.has_value() && sameText (text, *notesAgreedWithProcessor))
    {
        notesChangeCountAgreed = changeCount;
        return;
    }

    if (audioProcessor.setNotesFromEditor (text, notesRestoreCount))
    {
        notesAgreedWithProcessor = std::move (text);
        notesChangeCountAgreed = changeCount;
        processorHoldsTheBoxText = true;
        tellHostOfEdit();
    }
}

void ParchwillowAudioProcessorEditor::tellHostOfEdit()
{
    // The notes are not a parameter, so the host would not know that its project has changed: it
    // is told (VST3's setDirty), once per pass of the message loop however many keys that pass held.
    if (std::exchange (hostToldOfEditThisPass, true))
        return;

    audioProcessor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));

    juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<ParchwillowAudioProcessorEditor> (this)]
    {
        if (editor != nullptr)
            editor->hostToldOfEditThisPass = false;
    });
}

void ParchwillowAudioProcessorEditor::showRestoredNotes()
{
    const auto notes = audioProcessor.getNotes();

    if (notes.restoreCount == notesRestoreCount)
        return;

    notesRestoreCount = notes.restoreCount;
    notesEditor.showText (notes.text, false);

    if (notesEditor.showsAllOfItsText())
        agreeOnShownNotes();
}

void ParchwillowAudioProcessorEditor::agreeOnShownNotes()
{
    notesAgreedWithProcessor = notesEditor.getText();
    notesChangeCountAgreed = notesEditor.getTextChangeCount();
    const auto notes = audioProcessor.getNotes();
    processorHoldsTheBoxText = notes.restoreCount == notesRestoreCount && sameText (*notesAgreedWithProcessor, notes.text);
}
