// The rule between a 0..1 colour-channel parameter and an 8-bit colour channel, exercised through the
// processor's real parameters, so that JUCE's own snapping to the 0.01 grid is part of every case.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // The value a channel parameter holds once written: k steps of the single-precision 0.01.
    float gridValue (int k) { return 0.01f * static_cast<float> (k); }

    juce::Colour grey (int byte, juce::uint8 alpha = 0xff)
    {
        const auto b = static_cast<juce::uint8> (byte);
        return juce::Colour (b, b, b, alpha);
    }
}

TEST (ColourEncoding, StoredValueGivesTruncatedByte)
{
    // The byte is the value times 255 with the fraction cut off: 0.5 gives 127.5 and so 127, 0.99
    // gives 252.45 and so 252. Steps 20, 40, 60 and 80 come out one below the whole fifths of 255
    // because their single-precision product falls just short, so 20 gives 50 and not 51.
    struct Case { float value; int byte; };
    const Case cases[] {
        { 1.0f, 255 }, { 0.5f, 127 }, { 0.99f, 252 }, { 0.0f, 0 },
        { 0.2f, 51 },                                   // the constructor's default, stored as it is
        { gridValue (20), 50 }, { gridValue (40), 101 }, { gridValue (60), 152 }, { gridValue (80), 203 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ParchwillowAudioProcessor::channelByteFromValue (c.value), c.byte) << "value " << c.value;

    EXPECT_LT (gridValue (20), 0.2f);   // the grid value for k = 20 lies just below 0.2
}

class ProcessorColours : public ::testing::Test
{
protected:
    // Dereferences without a check, so the id must be one that exists.
    float stored (const char* id) { return processor.findParameter (id)->get(); }

    // GoogleTest builds a new fixture for each test, so each starts from the default parameters.
    ParchwillowAudioProcessor processor;
};

TEST_F (ProcessorColours, DefaultsGiveWhiteTextOnDarkGrey)
{
    EXPECT_EQ (processor.getColour (textColourParameterIds), juce::Colour (0xffffffff));
    // 0x33 is 51, which needs the default 0.2 unsnapped; the grid's step 20 would read back as 50,
    // or 0x32.
    EXPECT_EQ (processor.getColour (backgroundColourParameterIds), juce::Colour (0xff333333));
}

TEST_F (ProcessorColours, BytesWrittenAreStoredOnTheGridAndReadBack)
{
    // Writing rounds byte / 255 to the nearest step k, and reading truncates: 128 / 255 is 0.502,
    // so k is 50 and 127 comes back; 3 / 255 is 0.0118, so k is 1 and 2.55 becomes 2.
    struct Case { int byte; int k; int readBack; };
    const Case cases[] {
        { 51, 20, 50 }, { 127, 50, 127 }, { 128, 50, 127 }, { 1, 0, 0 }, { 2, 1, 2 }, { 3, 1, 2 },
        { 255, 100, 255 }, { 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("byte " + std::to_string (c.byte));
        processor.setColour (backgroundColourParameterIds, grey (c.byte));

        for (auto* id : { "bg_r", "bg_g", "bg_b" })
            EXPECT_EQ (stored (id), gridValue (c.k)) << id;

        EXPECT_EQ (processor.getColour (backgroundColourParameterIds), grey (c.readBack));
    }
}

TEST_F (ProcessorColours, ChannelsAreWrittenToTheirOwnParameters)
{
    processor.setColour (textColourParameterIds, juce::Colour (0xffff0000));
    EXPECT_EQ (stored ("text_r"), 1.0f);
    EXPECT_EQ (stored ("text_g"), 0.0f);
    EXPECT_EQ (stored ("text_b"), 0.0f);
    EXPECT_EQ (processor.getColour (textColourParameterIds), juce::Colour (0xffff0000));
    EXPECT_EQ (processor.getColour (backgroundColourParameterIds), juce::Colour (0xff333333));
}

TEST_F (ProcessorColours, AlphaIsIgnored)
{
    // The same red, green and blue are written twice, half transparent and then opaque; if alpha
    // scaled the channels, the two readings would differ.
    processor.setColour (textColourParameterIds, juce::Colour (0x80402cu).withAlpha ((juce::uint8) 0x80));
    const auto translucent = processor.getColour (textColourParameterIds);

    processor.setColour (textColourParameterIds, juce::Colour (0xff80402cu));
    EXPECT_EQ (processor.getColour (textColourParameterIds), translucent);
    EXPECT_TRUE (translucent->isOpaque());
}

TEST_F (ProcessorColours, EveryByteMapsToOneOfOneHundredAndOneLevelsStably)
{
    std::set<int> levels;
    int changed = 0;

    for (int byte = 0; byte < 256; ++byte)
    {
        processor.setColour (textColourParameterIds, grey (byte));
        const int level = processor.getColour (textColourParameterIds)->getRed();
        levels.insert (level);
        changed += (level != byte) ? 1 : 0;
        // Rounding to a step moves a byte by at most 1.275 (half of 2.55) and truncation takes off
        // less than 1 more, so a whole-number difference cannot pass 2.
        EXPECT_LE (std::abs (level - byte), 2) << "byte " << byte;

        // A colour read back once survives every further write and read.
        processor.setColour (textColourParameterIds, grey (level));
        EXPECT_EQ (processor.getColour (textColourParameterIds)->getRed(), level) << "byte " << byte;
    }

    EXPECT_EQ (levels.size(), 101u);
    // Each of the 101 levels reads back as itself, so the other 256 - 101 = 155 bytes change.
    EXPECT_EQ (changed, 155);
    EXPECT_EQ (*levels.begin(), 0);
    EXPECT_EQ (*levels.rbegin(), 255);
}

TEST_F (ProcessorColours, UnknownIdsFindNothingAndAreSkipped)
{
    constexpr ColourParameterIds bogus { "text_r", "nope", "text_b" };

    EXPECT_EQ (processor.findParameter ("nope"), nullptr);
    EXPECT_EQ (processor.findParameter ("Text_R"), nullptr);
    // One missing channel leaves the whole colour without a value.
    EXPECT_FALSE (processor.getColour (bogus).has_value());

    processor.setColour (bogus, juce::Colour (0xff000000));
    EXPECT_EQ (stored ("text_r"), 0.0f);          // the channels that exist are still written
    // Green has no parameter in this set, so it keeps the 1.0 of the default white.
    EXPECT_EQ (stored ("text_g"), 1.0f);
    EXPECT_EQ (stored ("text_b"), 0.0f);
}
