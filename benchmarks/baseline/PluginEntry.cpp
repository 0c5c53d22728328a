/*
 * Hands JUCE's plug-in wrapper a new processor, which the wrapper then owns.
 */
#include "BaselineProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BaselineAudioProcessor();
}
