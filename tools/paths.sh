# Sourced by the tools: the JUCE version the build uses and where the bootstrap keeps what it brings
# in, written once. PARCHWILLOW_CACHE moves the cache folder.
JUCE_VERSION="8.0.6"
CACHE="${PARCHWILLOW_CACHE:-$HOME/.cache/parchwillow}"
JUCE_DIR="$CACHE/juce-$JUCE_VERSION"
VST3_VALIDATOR_DIR="$CACHE/vst3-validator"
