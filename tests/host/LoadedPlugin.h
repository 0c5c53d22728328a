#pragma once

#include "PluginHost.h"

#include <gtest/gtest.h>

/** A fixture holding a fresh Parchwillow instance loaded from the built bundle. */
class LoadedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadFreshInstance();
        ASSERT_NE (plugin, nullptr);
    }

    /** Another instance from a built bundle (the VST3 one unless named), as a host makes when it
        reopens a project. */
    static std::unique_ptr<juce::AudioPluginInstance> loadFreshInstance (const char* bundle = PARCHWILLOW_VST3_BUNDLE)
    {
        juce::String error;
        auto instance = parchwillow::host::loadBundle (juce::File (bundle), error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    juce::AudioProcessorParameter& parameter (int index) { return *plugin->getParameters()[index]; }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
