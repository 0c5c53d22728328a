# Sourced by the tools: the JUCE version the build uses, where the bootstrap keeps what it brings in,
# and which Debian release this is, with its clang, written once. PARCHWILLOW_CACHE moves the cache
# folder.
JUCE_VERSION="8.0.6"
CACHE="${PARCHWILLOW_CACHE:-$HOME/.cache/parchwillow}"
JUCE_DIR="$CACHE/juce-$JUCE_VERSION"
VST3_VALIDATOR_DIR="$CACHE/vst3-validator"
JUCEAIDE="$CACHE/juceaide-$JUCE_VERSION/juceaide"
# What every build tree is configured with: the JUCE tree, and JUCE's build tool built once by the
# bootstrap (JUCE would otherwise build its own for every tree while configuring it).
JUCE_CMAKE_ARGS=(-DPARCHWILLOW_JUCE_DIR="$JUCE_DIR" -DJUCE_JUCEAIDE_EXECUTABLE="$JUCEAIDE")

# The release, from /etc/os-release (read in a subshell, so that its variables stay out of ours). A
# release this list does not know is tried with Debian 13's names.
IFS='|' read -r DEBIAN_RELEASE_ID DEBIAN_RELEASE_NAME <<<"$( (. /etc/os-release 2>/dev/null &&
  echo "${ID:-}:${VERSION_CODENAME:-}|${PRETTY_NAME:-}") || echo "|")"
case "$DEBIAN_RELEASE_ID" in
  debian:bookworm) CLANG_VERSION=14; DEBIAN_RELEASE_KNOWN=1 ;;
  debian:trixie)   CLANG_VERSION=19; DEBIAN_RELEASE_KNOWN=1 ;;
  *)               CLANG_VERSION=19; DEBIAN_RELEASE_KNOWN=0 ;;
esac
