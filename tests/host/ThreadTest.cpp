// A host's threads all at once, with the real window open under the virtual display: the host's
// thread saves and restores the state in a loop, the audio thread processes blocks, and the message
// thread types, moves the slider, picks colours and opens and closes the window; and the audio thread
// moving the play head while the window stamps its position into the notes. Run under ThreadSanitizer
// too.

#include "LoadedPlugin.h"
#include "OpenWindow.h"
#include "HostedState.h"

#include <atomic>
#include <mutex>
#include <regex>
#include <thread>

using namespace parchwillow::host;
using namespace parchwillow::test;

namespace
{
    /** Whether `text` can be made from `typed` by leaving characters out: restores drop what was typed
        after the save they restore, but nothing may appear that was not typed, or twice. */
    bool isSubsequence (const std::string& text, const std::string& typed)
    {
        size_t at = 0;
        for (char c : text)
        {
            at = typed.find (c, at);
            if (at == std::string::npos)
                return false;
            ++at;
        }
        return true;
    }

    /** The parameter values of a saved state that are off the 0.01 grid or out of range. */
    std::vector<std::string> offGridValues (const juce::MemoryBlock& state)
    {
        std::vector<std::string> problems;
        for (const auto& [id, value] : StateBlob::values (StateBlob::parse (state).tree))
        {
            const auto [low, high] = id == "font_size" ? std::pair (8.0, 72.0) : std::pair (0.0, 1.0);
            if (value < low || value > high || std::abs (value * 100.0 - std::round (value * 100.0)) > 1.0e-3)
                problems.push_back (id + " = " + std::to_string (value));
        }
        return problems;
    }
}

class HostThreads : public LoadedPlugin
{
protected:
    std::atomic<bool> stop { false };
    std::mutex lock;
    std::string typed;                       // everything the message thread has typed
    std::vector<std::string> problems;       // what the host's thread found wrong, with the state
    int saves = 0, restores = 0, blocks = 0;

    void hostThread()
    {
        for (int i = 0; ! stop; ++i)
        {
            const auto state = parchwillow::host::getComponentState (*plugin);
            const auto text = StateBlob::parse (state).textBytes;
            {
                std::lock_guard<std::mutex> guard (lock);
                ++saves;
                if (! isSubsequence (text, typed + "END"))
                    problems.push_back ("saved text not typed as such: " + text);
                for (auto& p : offGridValues (state))
                    problems.push_back ("saved value off the grid: " + p);
            }

            if (i % 3 == 2)
            {
                parchwillow::host::setComponentState (*plugin, state);
                std::lock_guard<std::mutex> guard (lock);
                ++restores;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    void audioThread()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            {
                std::lock_guard<std::mutex> guard (lock);
                ++blocks;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    void type (OpenWindow& window, const std::string& chunk)
    {
        ASSERT_TRUE (window.click (250, 150));
        ASSERT_TRUE (window.key ("ctrl+End"));
        {
            std::lock_guard<std::mutex> guard (lock);
            typed += chunk;
        }
        ASSERT_TRUE (window.type (chunk));
    }
};

TEST_F (HostThreads, SaveRestoreAndAudioWhileTheUserWorksInTheWindow)
{
    auto window = std::make_unique<OpenWindow> (*plugin);
    ASSERT_NE (window->editor, nullptr);

    std::thread host ([this] { hostThread(); });
    std::thread audio ([this] { audioThread(); });

    for (int round = 0; round < 8; ++round)
    {
        type (*window, "w" + std::to_string (round) + " ");
        ASSERT_TRUE (window->click (230 + (round * 37) % 180, 375));    // the slider
        ASSERT_TRUE (window->click (round % 2 == 0 ? 58 : 154, 375));    // a colour button opens its picker
        ASSERT_TRUE (window->click (150 + round * 20, 200));             // a pick
        ASSERT_TRUE (window->click (round % 2 == 0 ? 58 : 154, 375));    // and closes it
        runMessageLoop (50);

        if (round % 3 == 1)
        {
            window.reset();                                              // the host closes the window
            window = std::make_unique<OpenWindow> (*plugin);             // and opens it again
        }
    }

    stop = true;
    host.join();
    audio.join();
    runMessageLoop (300);

    {
        std::lock_guard<std::mutex> guard (lock);
        for (const auto& p : problems)
            ADD_FAILURE() << p;
        std::cout << "[ figures  ] " << saves << " saves, " << restores << " restores, " << blocks
                  << " blocks processed, " << typed.size() << " characters typed" << std::endl;
        EXPECT_GT (saves, 10);
        EXPECT_GT (restores, 3);
        EXPECT_GT (blocks, 100);
    }

    // Quiet again: what is typed now is exactly what the next save holds after what the last one held.
    const auto before = savedText (*plugin);
    type (*window, "END");
    runMessageLoopUntil ([&] { return savedText (*plugin) == before + "END"; });
    const auto after = parchwillow::host::getComponentState (*plugin);
    std::cout << "[ figures  ] the notes after the run: \"" << before << "\"" << std::endl;
    EXPECT_EQ (StateBlob::parse (after).textBytes, before + "END");
    EXPECT_TRUE (offGridValues (after).empty());

    window.reset();
    EXPECT_EQ (savedText (*plugin), before + "END");
}

namespace
{
    /** A host's play head at 120 BPM in 4/4 that the audio thread moves on by a beat (half a second)
        each block, so that every position has an exact time and bar and beat. Only that thread
        writes it. */
    struct BeatByBeatPlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            const auto beats = beat.load();
            PositionInfo info;
            info.setTimeInSamples (beats * 24000);
            info.setTimeInSeconds ((double) beats * 0.5);
            info.setBpm (120.0);
            info.setPpqPosition ((double) beats);
            info.setPpqPositionOfLastBarStart ((double) (beats / 4 * 4));
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setIsPlaying (true);
            return info;
        }

        std::atomic<juce::int64> beat { 0 };
    };
}

TEST_F (HostThreads, StampsWhileTheAudioThreadMovesThePlayHead)
{
    BeatByBeatPlayHead playHead;
    plugin->setPlayHead (&playHead);
    auto window = std::make_unique<OpenWindow> (*plugin);
    ASSERT_NE (window->editor, nullptr);

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            playHead.beat = (playHead.beat + 1) % 7000;   // a loop inside the first hour
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    ASSERT_TRUE (window->click (250, 150));
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE (window->key ("ctrl+t"));
        runMessageLoop (20);
    }

    stop = true;
    audio.join();
    runMessageLoop (300);
    plugin->setPlayHead (nullptr);

    // Every stamp is whole: its bar and beat are those of its own time, never of another block's.
    const auto text = savedText (*plugin);
    const std::regex stamp (R"(\[(\d+)\.(\d) \| (\d+):(\d\d)\.(\d)\] )");
    int stamps = 0;
    for (std::sregex_iterator it (text.begin(), text.end(), stamp), end; it != end; ++it, ++stamps)
    {
        const auto& m = *it;
        const auto halfSeconds = (std::stoll (m[3]) * 60 + std::stoll (m[4])) * 2 + std::stoll (m[5]) / 5;
        EXPECT_EQ (std::stoll (m[1]), halfSeconds / 4 + 1) << m.str();
        EXPECT_EQ (std::stoll (m[2]), halfSeconds % 4 + 1) << m.str();
    }

    EXPECT_EQ (stamps, 20) << text;
    EXPECT_EQ (std::regex_replace (text, stamp, ""), "") << text;
}
