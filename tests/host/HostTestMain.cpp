// The host-level tests run the way a host runs a plug-in: JUCE's message machinery alive on the main
// thread, the plug-in loaded from the built bundle through JUCE's VST3 hosting.

#include "PluginHost.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace
{
    class JuceEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override    { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { juce.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    };
}

int main (int argc, char** argv)
{
    // Most hosts set the user's locale at start; some never call setlocale and stay in "C".
    if (const auto* locale = std::getenv ("PARCHWILLOW_HOST_LOCALE"))
        std::setlocale (LC_ALL, locale);

    parchwillow::host::installTolerantXErrorHandler();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
