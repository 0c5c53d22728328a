// The processing component and its edit controller, made from the module's factory and connected as a
// host connects them (with the SDK's own host classes), then handed parameter values as a host hands
// them over: through IEditController::setParamNormalized and as parameter changes in process().

#include "ConnectedPlugin.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace parchwillow::test;

namespace
{
    /** A parameter's saved value, read from the state's tree in JUCE's binary form: a string var
        holding the ID (marker 5, the text, its zero), then the property "value" with a var of nine
        bytes (the size as a compressed int: 1, 9), marker 4 and the double. Nothing if it is not there. */
    std::optional<double> savedValue (const std::string& state, const std::string& id)
    {
        const auto entry = "\x05" + id + '\0' + "value" + '\0' + "\x01\x09\x04";
        const auto at = state.find (entry);
        if (at == std::string::npos || at + entry.size() + sizeof (double) > state.size())
            return std::nullopt;

        double value;
        std::memcpy (&value, state.data() + at + entry.size(), sizeof (value));
        return value;
    }

    constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();

    // A colour channel that is not a number reads as 0, the font size as its default (20 in 8..72).
    struct Case { const char16_t* title; const char* id; double normalised; double saved; };
    const Case notANumberCases[] {
        { u"Text Red",       "text_r",    0.0,    0.0 },
        { u"Background Red", "bg_r",      0.0,    0.0 },
        { u"Font Size",      "font_size", 0.1875, 20.0 },
    };
}

TEST_F (ConnectedPlugin, AValueThatIsNotANumberReadsBackAsTheParameterTookIt)
{
    for (const auto& c : notANumberCases)
    {
        SCOPED_TRACE (c.id);
        const auto id = idOf (c.title);
        ASSERT_TRUE (id.has_value());

        // Away from what the value will stand for first, so that a change is seen.
        ASSERT_EQ (controller->setParamNormalized (*id, 0.5), kResultOk);
        controller->setParamNormalized (*id, notANumber);

        const auto readBack = controller->getParamNormalized (*id);
        EXPECT_TRUE (std::isfinite (readBack));
        EXPECT_DOUBLE_EQ (readBack, c.normalised);
        EXPECT_EQ (savedValue (savedState(), c.id), c.saved);
    }
}

TEST_F (ConnectedPlugin, AProcessedValueThatIsNotANumberIsSavedAsANumber)
{
    Changes changes;
    for (const auto& c : notANumberCases)
    {
        const auto id = idOf (c.title);
        ASSERT_TRUE (id.has_value());
        changes.queues.emplace_back (*id, notANumber);
    }

    process (changes);
    const auto state = savedState();

    for (const auto& c : notANumberCases)
        EXPECT_EQ (savedValue (state, c.id), c.saved) << c.id;

    // The controller, brought up to date from the component as a host does after a change of state,
    // reads the same values.
    IPtr<MemoryStream> stream = owned (new MemoryStream (const_cast<char*> (state.data()), (TSize) state.size()));
    ASSERT_EQ (controller->setComponentState (stream), kResultOk);

    for (const auto& c : notANumberCases)
        EXPECT_DOUBLE_EQ (controller->getParamNormalized (*idOf (c.title)), c.normalised) << c.id;
}
