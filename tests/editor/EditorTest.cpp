// The editor in-process, with JUCE's message queue pumped as a host's message loop would.

#include "PluginEditor.h"
#include "Components.h"
#include "MessageLoop.h"
#include "ProcessorState.h"
#include "StateBlob.h"
#include "ScreenPixels.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace parchwillow::test;
using parchwillow::host::dispatchPendingMessages;
using parchwillow::host::runMessageLoopUntil;

namespace
{
    /** Counts the parameter changes the processor reports, as the VST3 client passes them to the host. */
    struct HostNotifications final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++stateChanged;
        }

        std::vector<int> changed;
        int stateChanged = 0;   // the host told that the project changed (VST3's setDirty)
    };

    /** How many pixels of an image are of a kind. */
    template <typename Predicate>
    int colourCount (const juce::Image& image, Predicate isOfTheKind)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += isOfTheKind (image.getPixelAt (x, y)) ? 1 : 0;

        return count;
    }
}

class Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.addListener (&notifications);
        open();
    }

    void TearDown() override
    {
        editor.reset();
        dispatchPendingMessages();
        processor.removeListener (&notifications);
    }

    void open()
    {
        editor.reset (dynamic_cast<ParchwillowAudioProcessorEditor*> (processor.createEditor()));
        notes         = &child<juce::TextEditor> (*editor);
        slider        = &child<juce::Slider> (*editor);
        textButton    = &child<juce::TextButton> (*editor, [] (auto& b) { return b.getButtonText() == "Text Color"; });
        bgButton      = &child<juce::TextButton> (*editor, [] (auto& b) { return b.getButtonText() == "BG Color"; });
        textSelector  = &child<juce::ColourSelector> (*editor, [] (auto& s) { return s.getName() == "Text Color"; });
        bgSelector    = &child<juce::ColourSelector> (*editor, [] (auto& s) { return s.getName() == "Background Color"; });
    }

    void close() { editor.reset(); }

    float value (const char* id) { return processor.findParameter (id)->get(); }
    juce::Colour textColour()    { return notes->findColour (juce::TextEditor::textColourId); }
    juce::Colour background()    { return notes->findColour (juce::TextEditor::backgroundColourId); }

    ParchwillowAudioProcessor processor;
    HostNotifications notifications;
    std::unique_ptr<ParchwillowAudioProcessorEditor> editor;
    juce::TextEditor* notes = nullptr;
    juce::Slider* slider = nullptr;
    juce::TextButton* textButton = nullptr;
    juce::TextButton* bgButton = nullptr;
    juce::ColourSelector* textSelector = nullptr;
    juce::ColourSelector* bgSelector = nullptr;
};

//==============================================================================
TEST_F (Editor, LayoutAt500By400)
{
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 500, 400));
    EXPECT_EQ (textButton->getBounds(), juce::Rectangle<int> (10, 360, 96, 30));
    EXPECT_EQ (bgButton->getBounds(), juce::Rectangle<int> (106, 360, 96, 30));
    EXPECT_EQ (slider->getBounds(), juce::Rectangle<int> (202, 360, 288, 30));
    EXPECT_EQ (notes->getBounds(), juce::Rectangle<int> (10, 10, 480, 345));
    EXPECT_FALSE (textSelector->isVisible());
    EXPECT_FALSE (bgSelector->isVisible());
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (Editor, PickerTogglesAndTheirLayout)
{
    const auto closedNotes = notes->getBounds();
    const juce::Rectangle<int> picker (10, 110, 480, 250), shrunkNotes (10, 10, 480, 95);

    textButton->onClick();
    EXPECT_TRUE (textSelector->isVisible());
    EXPECT_FALSE (bgSelector->isVisible());
    EXPECT_EQ (textSelector->getBounds(), picker);
    EXPECT_EQ (notes->getBounds(), shrunkNotes);

    bgButton->onClick();   // the other button swaps the pickers
    EXPECT_FALSE (textSelector->isVisible());
    EXPECT_TRUE (bgSelector->isVisible());
    EXPECT_EQ (bgSelector->getBounds(), picker);
    EXPECT_EQ (notes->getBounds(), shrunkNotes);

    bgButton->onClick();
    textButton->onClick();
    textButton->onClick();   // pressing the open picker's button twice closes it again
    EXPECT_FALSE (textSelector->isVisible());
    EXPECT_FALSE (bgSelector->isVisible());
    EXPECT_EQ (notes->getBounds(), closedNotes);
}

TEST_F (Editor, TinyWindowsGiveEveryComponentZeroWidthOrHeight)
{
    const juce::Point<int> sizes[] { { 20, 20 }, { 0, 0 }, { 20, 400 }, { 500, 20 }, { 15, 300 }, { 300, 7 } };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.toString().toStdString());
        for (auto* openPicker : { (juce::ColourSelector*) nullptr, textSelector, bgSelector })
        {
            SCOPED_TRACE (openPicker == nullptr ? "no picker" : openPicker->getName().toStdString());
            textSelector->setVisible (openPicker == textSelector);
            bgSelector->setVisible (openPicker == bgSelector);
            editor->setSize (size.x, size.y);
            editor->resized();

            for (juce::Component* c : { (juce::Component*) notes, (juce::Component*) slider, (juce::Component*) textButton,
                                        (juce::Component*) bgButton, (juce::Component*) textSelector,
                                        (juce::Component*) bgSelector })
                EXPECT_TRUE (c->getWidth() == 0 || c->getHeight() == 0) << c->getName() << " " << c->getBounds().toString();
        }
    }
}

//==============================================================================
TEST_F (Editor, DefaultColoursAndTheBackgroundDrift)
{
    EXPECT_EQ (textColour(), juce::Colour (0xffffffff));
    EXPECT_EQ (background(), juce::Colour (0xff333333));

    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (4, 4), juce::Colour (0xff555555));     // the window border
    EXPECT_EQ (snapshot.getPixelAt (250, 200), juce::Colour (0xff333333)); // the empty text box

    // The background picker started at 33 33 33, not its initial white: its one change message
    // writes 51/255 to the three background channels, which snap to the grid value below 0.2.
    EXPECT_TRUE (notifications.changed.empty());
    dispatchPendingMessages();
    EXPECT_EQ (notifications.changed, (std::vector<int> { 3, 4, 5 }));
    for (auto* id : { "bg_r", "bg_g", "bg_b" })
        EXPECT_EQ (value (id), 0.01f * 20) << id;
    EXPECT_EQ (background(), juce::Colour (0xff323232));
    EXPECT_EQ (textColour(), juce::Colour (0xffffffff));

    // Every later opening posts one such change again, which leaves the values as they are.
    close();
    open();
    EXPECT_EQ (background(), juce::Colour (0xff323232));
    dispatchPendingMessages();
    EXPECT_EQ (notifications.changed.size(), 6u);
    EXPECT_EQ (background(), juce::Colour (0xff323232));
}

TEST_F (Editor, PickedColoursGoThroughTheParameterGrid)
{
    dispatchPendingMessages();   // the background picker's first message

    struct Case { bool textPicker; juce::Colour picked; float stored[3]; juce::Colour shown; };
    const Case cases[] {
        { true,  juce::Colour (0xffff0000), { 1.0f, 0.0f, 0.0f }, juce::Colour (0xffff0000) },   // pure red
        { false, juce::Colour (0xff808080), { 0.5f, 0.5f, 0.5f }, juce::Colour (0xff7f7f7f) },   // 80 -> 0.5 -> 7F
        { false, juce::Colour (0x40808080), { 0.5f, 0.5f, 0.5f }, juce::Colour (0xff7f7f7f) },   // alpha ignored
        { true,  juce::Colour (0xff0a141e), { 0.04f, 0.08f, 0.12f }, juce::Colour (0xff0a141e) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.picked.toDisplayString (true).toStdString());
        auto& selector = c.textPicker ? *textSelector : *bgSelector;
        const auto& ids = c.textPicker ? textColourParameterIds : backgroundColourParameterIds;
        const auto before = notifications.changed.size();

        selector.setCurrentColour (c.picked);
        dispatchPendingMessages();

        EXPECT_EQ (value (ids.red), c.stored[0]);
        EXPECT_EQ (value (ids.green), c.stored[1]);
        EXPECT_EQ (value (ids.blue), c.stored[2]);
        EXPECT_EQ (c.textPicker ? textColour() : background(), c.shown);
        EXPECT_EQ (notifications.changed.size(), before + 3);
        EXPECT_EQ (selector.getCurrentColour(), c.picked);   // the picker keeps the colour as picked
    }
}

TEST_F (Editor, ColourAutomationIsShownAtOnce)
{
    notes->setText ("automated");
    dispatchPendingMessages();

    // Channels set by the host between two passes of the message loop, on the message thread (VST3)
    // and on the audio thread (LV2), show together in the next pass, on all of the text.
    processor.findParameter ("text_r")->setValueNotifyingHost (0.0f);
    std::thread ([this] { processor.findParameter ("bg_g")->setValueNotifyingHost (1.0f); }).join();
    dispatchPendingMessages();

    EXPECT_EQ (textColour(), juce::Colour (0xff00ffff));
    EXPECT_EQ (background(), juce::Colour (0xff32ff32));
    const auto snapshot = editor->createComponentSnapshot (notes->getBounds());
    EXPECT_EQ (snapshot.getPixelAt (snapshot.getWidth() - 20, snapshot.getHeight() - 20), juce::Colour (0xff32ff32));
    EXPECT_EQ (colourCount (snapshot, [] (auto p) { return p.getRed() > 200; }), 0);   // no text left white
    EXPECT_GT (colourCount (snapshot, [] (auto p) { return p.getRed() < 60 && p.getGreen() > 200 && p.getBlue() > 200; }), 50);

    // The pickers keep the colours as last picked; the host was told of no change but its own.
    EXPECT_EQ (textSelector->getCurrentColour(), juce::Colour (0xffffffff));
    EXPECT_EQ (notifications.changed.size(), 3u + 2u);

    close();
    open();   // a new editor starts from the parameters
    EXPECT_EQ (textColour(), juce::Colour (0xff00ffff));
    EXPECT_EQ (background(), juce::Colour (0xff32ff32));
}

//==============================================================================
TEST_F (Editor, FontSliderAndAutomation)
{
    notes->setText ("Some notes to measure");
    const auto heightAt20 = notes->getTextHeight();
    EXPECT_EQ (slider->getValue(), 20.0);
    EXPECT_EQ (slider->getMinimum(), 8.0);
    EXPECT_EQ (slider->getMaximum(), 72.0);
    EXPECT_NEAR (slider->getInterval(), 0.01, 1e-7);

    // A drag moves the slider through many values before the message loop runs again: the parameter
    // follows each one, the text only takes the last.
    for (double height = 21.0; height <= 36.0; height += 0.5)
        slider->setValue (height, juce::sendNotificationSync);

    EXPECT_EQ (value ("font_size"), 36.0f);
    EXPECT_EQ (notes->getFont().getHeight(), 20.0f);
    dispatchPendingMessages();
    EXPECT_EQ (notes->getFont().getHeight(), 36.0f);
    EXPECT_GT (notes->getTextHeight(), heightAt20 * 1.5);   // the existing text was laid out again

    // A double-click returns the slider to the default.
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> centre = slider->getLocalBounds().getCentre().toFloat();
    slider->mouseDoubleClick (juce::MouseEvent (mouse, centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, slider, slider,
                                                juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 2, false));
    dispatchPendingMessages();
    EXPECT_EQ (slider->getValue(), 20.0);
    EXPECT_EQ (value ("font_size"), 20.0f);
    EXPECT_EQ (notes->getFont().getHeight(), 20.0f);

    // Host automation moves the slider and re-applies the font.
    auto* fontSize = processor.findParameter ("font_size");
    fontSize->setValueNotifyingHost (fontSize->convertTo0to1 (48.0f));
    dispatchPendingMessages();
    EXPECT_EQ (slider->getValue(), 48.0);
    EXPECT_EQ (notes->getFont().getHeight(), 48.0f);
}

TEST_F (Editor, APickedColourTakesAllOfTheTextAtOnce)
{
    const auto countText = [this]
    {
        const auto snapshot = editor->createComponentSnapshot (notes->getBounds());
        return std::pair (colourCount (snapshot, [] (auto p) { return p.getRed() > 200 && p.getGreen() < 60 && p.getBlue() < 60; }),
                          colourCount (snapshot, [] (auto p) { return p.getRed() > 200 && p.getGreen() > 200 && p.getBlue() > 200; }));
    };

    notes->setText ("before the pick");
    dispatchPendingMessages();
    const auto [redBefore, whiteBefore] = countText();
    EXPECT_EQ (redBefore, 0);
    EXPECT_GT (whiteBefore, 50);
    const auto heightBefore = notes->getTextHeight();

    textSelector->setCurrentColour (juce::Colour (0xffff0000));
    dispatchPendingMessages();
    const auto [red, white] = countText();
    EXPECT_GT (red, 50);
    EXPECT_EQ (white, 0);
    EXPECT_EQ (notes->getTextHeight(), heightBefore);

    // Text typed afterwards takes it too, and so does the text when the font is applied again.
    notes->moveCaretToEnd();
    notes->insertTextAtCaret (" and after it");
    slider->setValue (36.0, juce::sendNotificationSync);
    dispatchPendingMessages();
    const auto [redAfter, whiteAfter] = countText();
    EXPECT_GT (redAfter, red);
    EXPECT_EQ (whiteAfter, 0);
}

//==============================================================================
namespace
{
    /** Where a text box puts its text, read from its top: its size, the caret's place at characters
        all through the text, and the character under points all down it. */
    std::vector<int> layoutOf (juce::TextEditor& box)
    {
        dynamic_cast<juce::Viewport&> (*box.getChildComponent (0)).setViewPosition (0, 0);

        std::vector<int> layout { box.getTextWidth(), box.getTextHeight() };
        for (int index = 0; index <= box.getTotalNumChars(); index += 1 + box.getTotalNumChars() / 500)
        {
            const auto caret = box.getCaretRectangleForCharIndex (index);
            layout.insert (layout.end(), { caret.getX(), caret.getY(), caret.getHeight() });
        }

        for (int y = 0; y < box.getTextHeight(); y += 1 + box.getTextHeight() / 300)
            for (const int x : { 0, 90, 290 })
                layout.push_back (box.getTextIndexAt (x, y));

        return layout;
    }

    /** What the box shows scrolled to a height, without its caret. */
    juce::Image shownAt (juce::TextEditor& box, int y)
    {
        box.setCaretVisible (false);
        dynamic_cast<juce::Viewport&> (*box.getChildComponent (0)).setViewPosition (0, y);
        return box.createComponentSnapshot (box.getLocalBounds());
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    /** About 20 KB of lines of words, with blank lines, a run of spaces and words too long for a line. */
    juce::String longNote()
    {
        juce::Random random (1213);
        juce::String note;
        for (int line = 0; line < 400; ++line)
        {
            for (int word = random.nextInt (14); --word >= 0;)
            {
                for (int letters = 1 + random.nextInt (9); --letters >= 0;)
                    note << (juce::juce_wchar) ('a' + random.nextInt (26));
                note << " ";
            }
            note << (line % 59 == 5 ? juce::String::repeatedString ("long", 180)
                                    : line % 83 == 7 ? juce::String::repeatedString (" ", 300) : "") << "\n";
        }
        return note;
    }
}

TEST_F (Editor, EditedNotesAreLaidOutAsWhenOpenedOnTheirText)
{
    // The box keeps where its layout stands along a long text, so that paints, clicks and the caret
    // need not lay it out from the start each time. After any edit it must place and draw the text
    // exactly as a box opened afresh on the same text does.
    close();
    restore (processor, StateBlob::blob (longNote().toStdString(), StateBlob::tree ({})));
    open();
    dispatchPendingMessages();

    // Edits stay off runs too long to be words: the box holds those as pieces, and a piece edited
    // into such a run starts where the box opened afresh would not start one.
    const auto after = [this] (int from, std::function<bool (const juce::String&, int)> isAt)
    {
        const auto text = notes->getText();
        while (from < text.length() && ! isAt (text, from))
            ++from;
        return from;
    };
    const auto wordStart = [&] (int from)
    {
        return after (from, [] (auto& text, int i)
        {
            return text[i - 1] == ' ' && juce::CharacterFunctions::isLetter (text[i])
                && text.substring (i, i + 20).containsAnyOf (" \n");
        });
    };
    const auto inWord    = [&] (int from) { return wordStart (from) + 1; };
    const auto lineStart = [&] (int from) { return after (from, [] (auto& text, int i) { return text[i - 1] == '\n'; }); };
    const auto middle = [this] { return notes->getTotalNumChars() / 2; };
    const auto look = [this] { shownAt (*notes, notes->getTextHeight() / 2); };
    const auto deleteLines = [&] { notes->setHighlightedRegion ({ lineStart (middle() / 2), lineStart (middle() / 2 + 1500) }); notes->deleteBackwards (false); };

    const std::pair<const char*, std::function<void()>> edits[] {
        { "typed at the end",     [&] { notes->moveCaretToEnd(); notes->insertTextAtCaret ("typed at the end"); } },
        { "typed at the start",   [&] { notes->setCaretPosition (0); notes->insertTextAtCaret ("a new first line\n"); } },
        { "joined to the first word", [&] {   // one word, "office", with its ligature, as a fresh box shapes it
              notes->setCaretPosition (0); notes->insertTextAtCaret ("fice ");
              notes->setCaretPosition (0); notes->insertTextAtCaret ("of"); } },
        { "long word mid-text",   [&] { notes->setCaretPosition (wordStart (middle())); notes->insertTextAtCaret (juce::String::repeatedString ("w", 600) + " "); } },
        { "break in a word",      [&] { notes->setCaretPosition (inWord (middle() / 3)); notes->insertTextAtCaret ("\n"); } },
        { "lines deleted",        deleteLines },
        { "backspace in a word",  [&] { notes->setCaretPosition (inWord (middle()) + 1); notes->deleteBackwards (false); } },
        { "space deleted between two words", [&] {
              // Two words that each fit on a line become one that does not, broken where a fresh box
              // breaks it.
              const auto widthOfW = juce::GlyphArrangement::getStringWidth (notes->getFont(), "W");
              const auto k = (int) std::ceil (0.6 * notes->getWidth() / widthOfW);
              const auto half = juce::String::repeatedString ("W", k);
              const auto at = wordStart (middle() / 4);
              notes->setCaretPosition (at); notes->insertTextAtCaret (half + " " + half + " ");
              notes->setCaretPosition (at + k + 1); notes->deleteBackwards (false); } },
        { "deleted at the start", [&] { notes->setHighlightedRegion ({ 0, 5 }); notes->deleteBackwards (false); } },
        { "deleted to the end",   [&] { const auto end = notes->getTotalNumChars();
                                        notes->setHighlightedRegion ({ end - 40, end }); notes->deleteBackwards (false); } },
        { "deletion undone",      [&] { deleteLines(); look(); notes->undo(); } },
        { "undone and redone",    [&] { deleteLines(); look(); notes->undo(); look(); notes->redo(); } },
        { "font height changed",  [&] { slider->setValue (31.5, juce::sendNotificationSync); } },
        { "font slider dragged",  [&] {
              // Steps of a drag, each laid out and shown before the next, up and down again.
              for (const auto height : { 20.0, 21.0, 22.0, 29.0, 13.0, 12.0 })
              {
                  slider->setValue (height, juce::sendNotificationSync);
                  dispatchPendingMessages();
                  look();
              }
          } },
        { "mixed scripts, then the font height", [&] {
              // Words of several scripts, with marks, a ligature, right-to-left runs and words that
              // fall back to other fonts (emoji, replacement characters, ideographs), at two heights.
              notes->setCaretPosition (wordStart (middle()));
              notes->insertTextAtCaret (juce::String::fromUTF8 (
                  "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xce\xba\xcf\x8c\xcf\x83\xce\xbc\xce\xb5 "   // Russian, Greek
                  "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd9\x85\xd9\x8e\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 "           // Hebrew, Arabic with a mark
                  "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87 office e\xcc\x81te\xcc\x81 " // Devanagari, "ffi", marks
                  "\xf0\x9f\x8e\xb5\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd \xef\xbf\xbd\xef\xbf\xbd \xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c\n"));
              look();
              slider->setValue (23.0, juce::sendNotificationSync);
              dispatchPendingMessages();
              look();
              slider->setValue (17.0, juce::sendNotificationSync);
          } },
        { "box narrowed",         [&] { notes->setSize (300, notes->getHeight()); } },
        { "key in a wide word",   [&] {
              // A word wider than the box, in a script no font here has: laid out a line at a time.
              juce::String word;
              for (int i = 0; i < 200; ++i)
                  word << (juce::juce_wchar) (0x4e00 + i * 37);
              notes->setCaretPosition (wordStart (middle()));
              notes->insertTextAtCaret (word + " ");
              look();
              notes->setCaretPosition (notes->getCaretPosition() - 101);
              notes->insertTextAtCaret (juce::String::charToString (0x4e8c));
          } },
    };

    for (const auto& [name, edit] : edits)
    {
        SCOPED_TRACE (name);
        look();   // so that the layout the box keeps is in use when the edit comes
        edit();
        dispatchPendingMessages();

        const auto text = notes->getText();
        const auto bounds = notes->getBounds();
        const auto edited = layoutOf (*notes);
        const auto heights = { 0, notes->getTextHeight() / 3, notes->getTextHeight() - notes->getHeight() };
        std::vector<juce::Image> editedViews;
        for (const auto y : heights)
            editedViews.push_back (shownAt (*notes, y));

        // The next edit goes on in the reopened box.
        close();
        open();
        notes->setBounds (bounds);
        dispatchPendingMessages();
        ASSERT_EQ (notes->getText(), text);
        EXPECT_TRUE (layoutOf (*notes) == edited);
        auto view = editedViews.begin();
        for (const auto y : heights)
            EXPECT_TRUE (samePixels (shownAt (*notes, y), *view++)) << "scrolled to " << y;
    }
}

//==============================================================================
TEST_F (Editor, ASelectionIsPaintedOverExactlyTheTextItCovers)
{
    // The box paints only the part of a selection on the lines it shows. What it paints must be the
    // selection's outline as the box reports it (getTextBounds), clipped to its view: the text is made
    // invisible, so that the highlight is all that differs from the background.
    close();
    restore (processor, StateBlob::blob (longNote().toStdString(), StateBlob::tree ({})));
    open();
    dispatchPendingMessages();
    notes->applyColourToAllText (juce::Colours::transparentBlack);
    notes->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::transparentBlack);
    notes->setColour (juce::TextEditor::highlightColourId, juce::Colours::red);
    const auto background = notes->findColour (juce::TextEditor::backgroundColourId);
    auto& view = dynamic_cast<juce::Viewport&> (*notes->getChildComponent (0));

    const auto total = notes->getTotalNumChars();
    const auto lineEnd = notes->getText().indexOfChar (total / 3, '\n');
    const std::pair<const char*, juce::Range<int>> selections[] {
        { "within a line",               { 5, 9 } },
        { "across lines",                { 40, 700 } },
        { "to a line's end and its break", { lineEnd - 10, lineEnd + 1 } },
        { "from the middle to the end",  { total / 2, total } },
        { "all",                         { 0, total } },
    };

    for (const auto& [name, selection] : selections)
    {
        notes->setHighlightedRegion (selection);

        for (const auto y : { 0, notes->getTextHeight() / 2 - 37, notes->getTextHeight() })
        {
            SCOPED_TRACE (juce::String (name) + ", scrolled to " + juce::String (y));
            const auto shown = shownAt (*notes, y);
            const auto outline = notes->getTextBounds (selection);
            const juce::Rectangle<int> visible (view.getX(), view.getY(), view.getMaximumVisibleWidth(), view.getMaximumVisibleHeight());

            int painted = 0, wrong = 0;
            for (int py = visible.getY(); py < visible.getBottom(); ++py)
                for (int px = visible.getX(); px < visible.getRight(); ++px)
                {
                    const auto highlighted = shown.getPixelAt (px, py) != background;
                    painted += highlighted ? 1 : 0;
                    wrong += highlighted != outline.containsPoint ({ px, py }) ? 1 : 0;
                }

            EXPECT_EQ (wrong, 0) << "of " << painted << " highlighted pixels";
        }
    }
}

TEST_F (Editor, ADeletionUndoneAndRedoneGivesBackTheTextExactly)
{
    // A deletion keeps what it took for its undo, in the pieces of words it cut; the undo puts them
    // back among the words around them, and the redo takes them out again.
    const auto original = juce::String::fromUTF8 ("hello world\nof fice caf\xc3\xa9 \xf0\x9d\x84\x9e clef\n")
                        + juce::String::repeatedString ("x", 600) + " end\n"
                        + juce::String::fromUTF8 ("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\xbc\xd0\xb8\xd1\x80");
    const auto n = original.length();
    close();
    restore (processor, StateBlob::blob (original.toStdString(), StateBlob::tree ({})));
    open();
    dispatchPendingMessages();

    struct Case { const char* name; juce::Range<int> range; };
    const Case cases[] {
        { "inside a word",         { 1, 3 } },
        { "across a space",        { 3, 8 } },
        { "across a line break",   { 9, 14 } },
        { "a space between words", { 14, 15 } },
        { "about an astral character", { 25, 29 } },
        { "at the start",          { 0, 4 } },
        { "to the end",            { n - 5, n } },
        { "inside a long run",     { 60, 400 } },
        { "from a long run on",    { 500, 640 } },
        { "everything",            { 0, n } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto deleted = original.substring (0, c.range.getStart()) + original.substring (c.range.getEnd());

        notes->setHighlightedRegion (c.range);
        notes->deleteBackwards (false);
        dispatchPendingMessages();
        EXPECT_EQ (notes->getText(), deleted);
        EXPECT_EQ (processor.getNotesText(), deleted);

        notes->undo();
        dispatchPendingMessages();
        EXPECT_EQ (notes->getText(), original);
        EXPECT_EQ (processor.getNotesText(), original);

        notes->redo();
        EXPECT_EQ (notes->getText(), deleted);

        notes->undo();
        EXPECT_EQ (notes->getText(), original);
    }
}

TEST_F (Editor, NotesRoundTripExactly)
{
    // The text box keeps line breaks as LF: CR LF shows as LF, and only reaches the stored notes as
    // LF once the user edits the text.
    struct Case { std::string stored; std::string shown; };
    const Case cases[] {
        { "", "" },
        { "one line", "one line" },
        { "trailing breaks\n\n", "trailing breaks\n\n" },
        { "crlf\r\nline\r\n", "crlf\nline\n" },
        { "Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\x9b\n", "Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\x9b\n" },
    };
    auto string = [] (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        close();
        restore (processor, StateBlob::blob (c.stored, StateBlob::tree ({})));
        open();
        EXPECT_EQ (notes->getText(), string (c.shown));

        dispatchPendingMessages();
        close();   // opened and closed without an edit: the stored notes are untouched, byte for byte
        EXPECT_EQ (processor.getNotesText(), string (c.stored));

        open();
        notes->setText (notes->getText() + "more\n\n");
        close();
        EXPECT_EQ (processor.getNotesText(), string (c.shown) + "more\n\n");
    }
}

// Text whose characters the box shapes with different fonts (emoji, combining marks, scripts the
// default font lacks), typed a character at a time as keys arrive and restored whole, is laid out,
// painted and kept as it is. A combining mark before an emoji and its skin-tone modifier once made
// JUCE's shaper read past the glyphs of a run (AddressSanitizer, typing and restoring alike).
TEST_F (Editor, TextShapedWithSeveralFontsIsTypedShownAndKept)
{
    const char* const cases[] {
        "\xcc\x9c\xf0\x9f\x8c\x8c\xf0\x9f\x8f\xbc",                 // U+031C U+1F30C U+1F3FC
        "\xef\xb8\xa5\xe0\xa5\xb2\xf0\x9f\x8f\xbb",                 // U+FE25 U+0972 U+1F3FB
        "a\xcc\x81\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd b",              // a, combining acute, thumbs up, modifier
        "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 family", // a ZWJ sequence
        "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xf0\x9f\x87\xab",        // a flag, then a lone regional indicator
        "\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\x82\xf0\x9f\x8e\xb5\xd9\x85\xd9\x8e\xe2\x80\x8f", // Devanagari, a note, Arabic with a mark, RLM
        "\xcc\x88\xcc\x88\xcc\x88\xf0\x9f\x8f\xbf\xf0\x9f\x8f\xbf",   // marks and modifiers with nothing to sit on
        "\xef\xbf\xbd\xef\xbf\xbd\xdf\x9a\xdf\x9a",                 // U+FFFD twice, then NKo (right to left) twice
    };

    for (const auto* utf8 : cases)
    {
        const auto text = juce::String::fromUTF8 (utf8);
        SCOPED_TRACE (text.toStdString());

        close();
        restore (processor, StateBlob::blob ("", StateBlob::tree ({})));
        open();
        for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
        {
            notes->insertTextAtCaret (juce::String::charToString (*c));
            editor->createComponentSnapshot (editor->getLocalBounds());
        }
        EXPECT_EQ (processor.getNotesText(), text);

        close();
        open();
        editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (notes->getText(), text);

        // Some of it again in its middle, laid out narrower and at another font height.
        notes->setCaretPosition (text.length() / 2);
        notes->insertTextAtCaret (text.substring (0, 4));
        editor->createComponentSnapshot (editor->getLocalBounds());
        editor->setSize (180, 300);
        processor.findParameter ("font_size")->setValueNotifyingHost (0.03f);
        dispatchPendingMessages();
        editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (processor.getNotesText(), notes->getText());
    }
}

TEST_F (Editor, TypedTextReachesTheProcessorWhileOpen)
{
    notes->insertTextAtCaret ("typed while open\n");
    dispatchPendingMessages();
    EXPECT_EQ (processor.getNotesText(), "typed while open\n");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ (StateBlob::parse (saved).textBytes, "typed while open\n");
}

TEST_F (Editor, EveryEditIsInTheProcessorAtOnceAndTheHostToldOncePerPass)
{
    dispatchPendingMessages();   // the background picker's first message
    ASSERT_EQ (notifications.stateChanged, 0);

    const auto savedText = [this]
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        return StateBlob::parse (saved).textBytes;
    };

    // Each edit is saved before the message loop runs again; the host hears of the edits of one
    // pass once.
    notes->insertTextAtCaret ("one");
    EXPECT_EQ (savedText(), "one");
    notes->insertTextAtCaret (" two");
    EXPECT_EQ (savedText(), "one two");
    EXPECT_EQ (notifications.stateChanged, 1);

    dispatchPendingMessages();
    const juce::ModifierKeys command (juce::ModifierKeys::commandModifier);
    const std::tuple<const char*, std::function<void()>, const char*> edits[] {
        { "undo key",         [&] { notes->keyPressed (juce::KeyPress ('z', command, 0)); },                     "" },
        { "redo key",         [&] { notes->keyPressed (juce::KeyPress ('y', command, 0)); },                     "one two" },
        { "backspace",        [&] { notes->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)); },        "one tw" },
        { "menu: delete all", [&] { notes->selectAll(); notes->performPopupMenuAction (juce::StandardApplicationCommandIDs::del); }, "" },
        { "menu: undo",       [&] { notes->performPopupMenuAction (juce::StandardApplicationCommandIDs::undo); }, "one tw" },
    };

    for (const auto& [what, edit, text] : edits)
    {
        SCOPED_TRACE (what);
        const auto before = notifications.stateChanged;
        edit();
        EXPECT_EQ (savedText(), text);
        EXPECT_EQ (notifications.stateChanged, before + 1);
        dispatchPendingMessages();
    }

    // Keys that change nothing, a restore, and closing tell the host nothing.
    const auto before = notifications.stateChanged;
    notes->keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    notes->keyPressed (juce::KeyPress ('a', command, 0));
    restore (processor, StateBlob::blob ("restored", StateBlob::tree ({})));
    dispatchPendingMessages();
    close();
    EXPECT_EQ (notifications.stateChanged, before);
    EXPECT_EQ (processor.getNotesText(), "restored");
}

TEST_F (Editor, EditsOfALongNoteReachTheProcessorAsTheBoxHoldsThem)
{
    // The processor takes each edit as the edit alone, into a copy of the note kept in pieces: every
    // kind of edit, at the places where pieces meet (64 KiB of ASCII each) and across them, must leave
    // it holding what the box holds. A note with CR LF first takes the box's text whole.
    juce::String note;
    for (int line = 0; note.length() < 300000; ++line)
        note << "line " << line << " of the session log, with a few words" << (line == 3 ? "\r\n" : "\n");

    close();
    restore (processor, StateBlob::blob (note.toStdString(), StateBlob::tree ({})));
    open();
    dispatchPendingMessages();

    const juce::ModifierKeys command (juce::ModifierKeys::commandModifier);
    const auto at = [this] (int index) { notes->setCaretPosition (index); };
    const std::pair<const char*, std::function<void()>> edits[] {
        { "a key where a piece ends",     [&] { at (65536); notes->keyPressed (juce::KeyPress ('x', 0, 'x')); } },
        { "a key after it",               [&] { notes->keyPressed (juce::KeyPress ('y', 0, 'y')); } },
        { "a backspace over the join",    [&] { at (65537); for (int i = 0; i < 3; ++i) notes->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)); } },
        { "a delete at a piece's start",  [&] { at (131072); notes->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)); } },
        { "non-ASCII typed",              [&] { at (65530); notes->insertTextAtCaret (juce::String::fromUTF8 ("\xc3\xa9\xe4\xbd\xa0\xf0\x9f\x8e\xb9")); } },
        { "a selection over pieces cut",  [&] { notes->setHighlightedRegion ({ 60000, 200000 }); notes->keyPressed (juce::KeyPress ('x', command, 0)); } },
        { "a long paste over a piece",    [&] { at (10); notes->insertTextAtCaret (note.substring (0, 150000)); } },
        { "undone",                       [&] { notes->keyPressed (juce::KeyPress ('z', command, 0)); } },
        { "the line break typed at the end", [&] { notes->moveCaretToEnd(); notes->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); } },
        { "all selected and typed over",  [&] { notes->selectAll(); notes->insertTextAtCaret ("short"); } },
    };

    for (const auto& [what, edit] : edits)
    {
        SCOPED_TRACE (what);
        edit();
        EXPECT_TRUE (processor.getNotesText() == notes->getText()) << "the processor holds " << processor.getNotesText().length()
                                                                   << " characters, the box " << notes->getTotalNumChars();
        dispatchPendingMessages();
    }
}

TEST_F (Editor, CtrlDeleteDeletesToTheNextWordBreakAsCtrlBackspaceDoesBack)
{
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
    struct Case { const char* text; int caret; juce::KeyPress key; const char* after; };
    const Case cases[] {
        { "one two three", 4, juce::KeyPress (juce::KeyPress::deleteKey, ctrl, 0),    "one three" },
        { "one two three", 5, juce::KeyPress (juce::KeyPress::deleteKey, ctrl, 0),    "one tthree" },
        { "one two three", 13, juce::KeyPress (juce::KeyPress::deleteKey, ctrl, 0),   "one two three" },
        { "one two three", 8, juce::KeyPress (juce::KeyPress::backspaceKey, ctrl, 0), "one three" },
        { "one two three", 4, juce::KeyPress (juce::KeyPress::deleteKey),             "one wo three" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " at " + juce::String (c.caret) + ", " + c.key.getTextDescription());
        notes->setText (c.text);
        notes->setCaretPosition (c.caret);
        notes->keyPressed (c.key);
        EXPECT_EQ (notes->getText(), c.after);
        EXPECT_EQ (processor.getNotesText(), c.after);
    }
}

TEST_F (Editor, TimeStampsGoInAtTheCaretAsTypedTextDoes)
{
    dispatchPendingMessages();   // the background picker's first message
    auto& box = child<NotesTextEditor> (*editor);
    const juce::KeyPress ctrlT ('t', juce::ModifierKeys (juce::ModifierKeys::commandModifier), 0);

    const auto stampItem = [&box]
    {
        juce::PopupMenu menu;
        box.addPopupMenuItems (menu, nullptr);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "Insert Time Stamp")
                return std::optional (it.getItem());
        return std::optional<juce::PopupMenu::Item>();
    };

    // Before any block there is no position: Ctrl+T is used up and changes nothing, and the menu's
    // item is there but greyed out.
    box.insertTextAtCaret ("Kick too loud");
    dispatchPendingMessages();
    const auto told = notifications.stateChanged;
    EXPECT_TRUE (box.keyPressed (ctrlT));
    EXPECT_EQ (processor.getNotesText(), "Kick too loud");
    EXPECT_EQ (notifications.stateChanged, told);
    ASSERT_TRUE (stampItem().has_value());
    EXPECT_FALSE (stampItem()->isEnabled);

    struct FixedPlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSeconds (42.5);
            info.setPpqPosition (85.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            return info;
        }
    } playHead;

    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    processor.setPlayHead (nullptr);

    // Over the selection ("too"), saved at once and the host told, undone with one key.
    box.setHighlightedRegion ({ 5, 8 });
    EXPECT_TRUE (box.keyPressed (ctrlT));
    EXPECT_EQ (processor.getNotesText(), "Kick [22.2 | 0:42.5]  loud");
    EXPECT_EQ (notifications.stateChanged, told + 1);
    dispatchPendingMessages();

    box.keyPressed (juce::KeyPress ('z', juce::ModifierKeys (juce::ModifierKeys::commandModifier), 0));
    EXPECT_EQ (processor.getNotesText(), "Kick too loud");

    // The menu's item, at the end of the text.
    ASSERT_TRUE (stampItem().has_value());
    EXPECT_TRUE (stampItem()->isEnabled);
    box.moveCaretToEnd();
    box.performPopupMenuAction (stampItem()->itemID);
    EXPECT_EQ (processor.getNotesText(), "Kick too loud[22.2 | 0:42.5] ");
}

TEST_F (Editor, ALongNoteGoesInAPartAtATimeAndEndsAsIfGivenWhole)
{
    // Parts end after a line break or a space where there is one, otherwise between characters and
    // never inside CR LF: a run of a part's length with neither, ending in CR LF where the first
    // part would end; a run of two-byte letters as long, across the end of the second; then lines of
    // words with CR LF and LF.
    const auto partBytes = NotesTextEditor::bytesShownAtOnce;
    std::string note (partBytes - 1, 'x');
    note += "\r\n";
    for (size_t i = 0; i < partBytes / 2; ++i)
        note += "\xc3\xa9";
    note += " ";
    while (note.size() < 2 * partBytes + partBytes / 2)
        note += (longNote() + "a line\r\nand the next\n").toStdString();
    const auto noteText = juce::String::fromUTF8 (note.data(), (int) note.size());

    close();
    restore (processor, StateBlob::blob (note, StateBlob::tree ({})));
    open();
    auto& box = dynamic_cast<NotesTextEditor&> (*notes);
    const auto allShown = [&] { return runMessageLoopUntil ([&] { return box.showsAllOfItsText(); }, 60000); };

    // What a box given the whole note at once shows: the reference.
    NotesTextEditor whole;
    whole.setMultiLine (true, true);
    whole.setFont (box.getFont());
    whole.setBounds (box.getBounds());
    whole.setText (noteText, false);

    // At first the box holds a part, and the processor keeps the note as it was.
    EXPECT_FALSE (box.showsAllOfItsText());
    EXPECT_LT (box.getTotalNumChars(), whole.getTotalNumChars());
    EXPECT_TRUE (StateBlob::parse (save (processor)).textBytes == note);

    ASSERT_TRUE (allShown());
    EXPECT_TRUE (box.getText() == whole.getText());
    EXPECT_TRUE (layoutOf (box) == layoutOf (whole));
    EXPECT_TRUE (StateBlob::parse (save (processor)).textBytes == note) << "the note was stored though nobody edited it";

    // A key while the note is still going in puts the rest in first, then types where the caret is,
    // as one step of undo: the parts are none.
    restore (processor, StateBlob::blob (note, StateBlob::tree ({})));
    dispatchPendingMessages();
    ASSERT_FALSE (box.showsAllOfItsText());
    box.setCaretPosition (0);
    box.keyPressed (juce::KeyPress ('z', 0, 'z'));
    EXPECT_TRUE (box.showsAllOfItsText());
    EXPECT_TRUE (processor.getNotesText() == "z" + whole.getText());
    box.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    box.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    EXPECT_TRUE (processor.getNotesText() == whole.getText());
    EXPECT_TRUE (box.getText() == whole.getText());

    // A window closed while the note is going in leaves the note as it was.
    restore (processor, StateBlob::blob (note, StateBlob::tree ({})));
    dispatchPendingMessages();
    ASSERT_FALSE (box.showsAllOfItsText());
    close();
    EXPECT_TRUE (StateBlob::parse (save (processor)).textBytes == note);
}

// On losing the focus a text box copies its text into its text Value, whose change message comes a
// pass of the message loop later. Text added before then (an input method's last syllable, committed
// after the focus has left; a part of a long note) was undone: the box set its text back to the copy.
TEST (TextBox, TextAddedAfterTheBoxCopiedItIntoItsValueIsKept)
{
    juce::TextEditor box;
    box.setMultiLine (true, true);
    box.setBounds (0, 0, 300, 100);
    box.insertTextAtCaret ("composed ");
    box.getTextValue();   // the copy, as losing the focus makes it
    box.insertTextAtCaret ("and committed");
    dispatchPendingMessages();
    EXPECT_EQ (box.getText(), "composed and committed");

    // A change that comes from outside the box is still shown.
    box.getTextValue() = "set through the value";
    dispatchPendingMessages();
    EXPECT_EQ (box.getText(), "set through the value");
}

// A key is on the screen once the key press has been handled: its paint waited for the window's
// repaint timer, a pass of the message loop or more later. Read from a second connection to the X
// server, with the message loop not running.
TEST_F (Editor, AKeyIsOnTheScreenAsSoonAsItIsHandled)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    const auto windowId = (unsigned long) (juce::pointer_sized_uint) editor->getWindowHandle();
    const auto screen = [&] { return screenPixels (windowId, notes->getBounds()); };

    runMessageLoopUntil ([&] { return ! screen().empty(); });
    parchwillow::host::runMessageLoop (500);   // shown and painted, and the paint's completion back
    notes->setCaretVisible (false);             // no blink to tell apart from the key
    parchwillow::host::runMessageLoop (200);
    const auto before = screen();

    notes->keyPressed (juce::KeyPress ('W', 0, 'W'));
    EXPECT_EQ (processor.getNotesText(), "W");

    bool shown = false;
    for (int waited = 0; waited < 1000 && ! shown; waited += 10)
    {
        shown = screen() != before;
        if (! shown)
            juce::Thread::sleep (10);
    }

    EXPECT_TRUE (shown) << "the key is not on the screen until the message loop runs";
}

// A key repaints the lines it changes, from the line before it to where the lines after it are as
// they were, not the whole of the text shown.
TEST (TextBox, AKeyRepaintsTheLinesItChangesOnly)
{
    struct Box final : juce::TextEditor
    {
        void paintOverChildren (juce::Graphics& g) override
        {
            painted = painted.getUnion (g.getClipBounds());
            TextEditor::paintOverChildren (g);
        }

        juce::Rectangle<int> painted;
    } box;

    box.setMultiLine (true, true);
    box.setBounds (40, 40, 300, 420);
    box.setText (juce::String::repeatedString ("a line of words\n", 20) + "the last line");
    box.addToDesktop (0);
    box.setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! box.painted.isEmpty(); }));
    parchwillow::host::runMessageLoop (300);

    box.moveCaretToEnd();
    box.setCaretVisible (false);
    box.painted = {};
    box.insertTextAtCaret ("!");
    box.getPeer()->performAnyPendingRepaintsNow();

    const auto lineHeight = box.getFont().getHeight();
    EXPECT_EQ (box.getText().getLastCharacter(), '!');
    EXPECT_FALSE (box.painted.isEmpty());
    EXPECT_GE (box.painted.getY(), (int) (18 * lineHeight)) << "painted " << box.painted.toString();
    EXPECT_GE (box.painted.getBottom(), (int) (21 * lineHeight)) << "painted " << box.painted.toString();

    // In the first line: that line only. A line break there moves every line after it.
    const auto keyAt = [&] (int index, const juce::String& text)
    {
        box.setCaretPosition (index);
        parchwillow::host::runMessageLoop (200);   // the paint before it completed
        box.painted = {};
        box.insertTextAtCaret (text);
        box.getPeer()->performAnyPendingRepaintsNow();
        return box.painted;
    };
    const auto firstLine = keyAt (3, "x");
    EXPECT_TRUE (box.getText().startsWith ("a lxine"));
    EXPECT_FALSE (firstLine.isEmpty());
    EXPECT_LE (firstLine.getBottom(), (int) (2 * lineHeight)) << "painted " << firstLine.toString();
    const auto lineBreak = keyAt (3, "\n");
    EXPECT_GE (lineBreak.getBottom(), (int) (21 * lineHeight)) << "painted " << lineBreak.toString();
}

// An edit repaints only the lines it changes: what the screen shows after each must be what a paint
// of the whole window shows, whichever lines the edit moved (words joining the line before, a word
// pushed to the next line, a line break gone, a word too long for a line).
TEST_F (Editor, AfterEachEditTheScreenShowsWhatAWholePaintShows)
{
    close();
    restore (processor, StateBlob::blob (longNote().substring (0, 3000).toStdString(), StateBlob::tree ({})));
    open();
    editor->addToDesktop (0);
    editor->setVisible (true);
    notes->setCaretVisible (false);
    const auto windowId = (unsigned long) (juce::pointer_sized_uint) editor->getWindowHandle();
    const auto screen = [&] { return screenPixels (windowId, notes->getBounds()); };
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! screen().empty(); }));

    const auto text = [this] { return notes->getText(); };
    const auto lineStart = [&] (int line) { int index = 0; for (int l = 0; l < line; ++l) index = text().indexOfChar (index, '\n') + 1; return index; };
    const auto lineEnd = [&] (int line) { return text().indexOfChar (lineStart (line), '\n'); };
    const auto keys = [this] (std::initializer_list<juce::KeyPress> presses) { for (const auto& k : presses) notes->keyPressed (k); };
    const juce::KeyPress backspace (juce::KeyPress::backspaceKey), del (juce::KeyPress::deleteKey);

    const std::pair<const char*, std::function<void()>> edits[] {
        { "a letter in the first line",        [&] { notes->setCaretPosition (2); keys ({ juce::KeyPress ('q', 0, 'q') }); } },
        { "a space that splits a word",        [&] { notes->setCaretPosition (lineStart (2) + 3); keys ({ juce::KeyPress (' ', 0, ' ') }); } },
        { "a line's break deleted",            [&] { notes->setCaretPosition (lineEnd (3)); keys ({ del }); } },
        { "a backspace at a line's start",     [&] { notes->setCaretPosition (lineStart (5)); keys ({ backspace }); } },
        { "a long word typed",                 [&] { notes->setCaretPosition (lineStart (6)); notes->insertTextAtCaret (juce::String::repeatedString ("w", 120)); } },
        { "letters deleted from a long line",  [&] { notes->setCaretPosition (lineStart (7) + 10); for (int i = 0; i < 8; ++i) keys ({ del }); } },
        { "a line break typed",                [&] { notes->setCaretPosition (lineStart (8) + 4); keys ({ juce::KeyPress (juce::KeyPress::returnKey) }); } },
        { "the last line typed at",            [&] { notes->moveCaretToEnd(); keys ({ juce::KeyPress ('z', 0, 'z'), backspace, juce::KeyPress ('y', 0, 'y') }); } },
    };

    for (const auto& [what, edit] : edits)
    {
        SCOPED_TRACE (what);
        parchwillow::host::runMessageLoop (100);
        edit();
        ASSERT_TRUE (runMessageLoopUntil ([&] { parchwillow::host::runMessageLoop (50); return true; }));
        const auto shown = screen();
        editor->repaint();
        editor->getPeer()->performAnyPendingRepaintsNow();
        parchwillow::host::runMessageLoop (100);
        const auto whole = screen();
        ASSERT_EQ (shown.size(), whole.size());
        juce::Rectangle<int> differing;
        for (size_t k = 0; k < shown.size(); ++k)
            if (shown[k] != whole[k])
                differing = differing.getUnion ({ (int) k % notes->getWidth(), (int) k / notes->getWidth(), 1, 1 });
        EXPECT_TRUE (differing.isEmpty()) << "the screen after the edit differs from a whole paint in " << differing.toString();
    }
}

TEST_F (Editor, RestoreWhileOpenIsShownAndKept)
{
    notes->insertTextAtCaret ("old text");
    dispatchPendingMessages();

    std::thread host ([this] { restore (processor, StateBlob::blob ("restored", StateBlob::tree ({}))); });
    host.join();
    dispatchPendingMessages();

    EXPECT_EQ (notes->getText(), "restored");
    close();
    EXPECT_EQ (processor.getNotesText(), "restored");
}

TEST_F (Editor, RestoreJustBeforeClosingIsNotOverwritten)
{
    notes->insertTextAtCaret ("old text");
    dispatchPendingMessages();

    std::thread host ([this] { restore (processor, StateBlob::blob ("restored", StateBlob::tree ({}))); });
    host.join();
    close();          // before the editor has seen the restore
    dispatchPendingMessages();   // the restore's message finds no editor

    EXPECT_EQ (processor.getNotesText(), "restored");
}

TEST_F (Editor, AKeyTypedJustAfterARestoreIsShownAndKept)
{
    // The restore is shown as the host's message loop delivers the processor's change message; a key
    // the user types before the loop's next pass lands in the restored text and stays there.
    restore (processor, StateBlob::blob ("restored\r\n", StateBlob::tree ({})));
    editor->changeListenerCallback (&processor.notesRestored);
    notes->moveCaretToEnd();
    notes->insertTextAtCaret ("k");
    dispatchPendingMessages();

    EXPECT_EQ (notes->getText(), "restored\nk");
    EXPECT_EQ (processor.getNotesText(), "restored\nk");
}
