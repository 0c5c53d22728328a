# Sourced by the tools: the JUCE version the build uses and where the bootstrap keeps what it brings
# in, written once. PARCHWILLOW_CACHE moves the cache folder.
JUCE_VERSION="8.0.6"
CACHE="${PARCHWILLOW_CACHE:-$HOME/.cache/parchwillow}"
JUCE_DIR="$CACHE/juce-$JUCE_VERSION"
VST3_VALIDATOR_DIR="$CACHE/vst3-validator"
JUCEAIDE="$CACHE/juceaide-$JUCE_VERSION/juceaide"
# What every build tree is configured with: the JUCE tree, and JUCE's build tool built once by the
# bootstrap (JUCE would otherwise build its own for every tree while configuring it).
JUCE_CMAKE_ARGS=(-DPARCHWILLOW_JUCE_DIR="$JUCE_DIR" -DJUCE_JUCEAIDE_EXECUTABLE="$JUCEAIDE")
