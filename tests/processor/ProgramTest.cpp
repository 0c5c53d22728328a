// Hosts reach the programs through the VST3 unit interfaces, which the validator checks on the
// bundle; here the processor's own answers, including that selecting and renaming change nothing.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

TEST (Programs, OneUnnamedProgramThatCannotBeChanged)
{
    ParchwillowAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");

    processor.changeProgramName (0, "Renamed");
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (3), "");
}
