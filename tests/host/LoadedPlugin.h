#pragma once

#include "PluginHost.h"

#include <gtest/gtest.h>

/** A fixture holding a fresh Parchwillow instance loaded from the built bundle. */
class LoadedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = parchwillow::host::loadVst3 (juce::File (PARCHWILLOW_VST3_BUNDLE), error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    juce::AudioProcessorParameter& parameter (int index) { return *plugin->getParameters()[index]; }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
