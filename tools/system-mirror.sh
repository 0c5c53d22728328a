# Sourced by tools/bootstrap.sh and the Debian 13 install test: system_mirror prints "URI KEYRING" of
# this machine's own Debian mirror, read from its apt sources, and calls fail() when it finds none.
system_mirror() {
  local uri="" key=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 stanzas: take the first "Types: deb" stanza whose suites name a release without a suffix.
    read -r uri key < <(awk '
      BEGIN { RS=""; FS="\n" }
      {
        types=""; uris=""; suites=""; signed=""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/)     { types=$i;  sub(/^Types:[ \t]*/, "", types) }
          if ($i ~ /^URIs:/)      { uris=$i;   sub(/^URIs:[ \t]*/, "", uris) }
          if ($i ~ /^Suites:/)    { suites=$i; sub(/^Suites:[ \t]*/, "", suites) }
          if ($i ~ /^Signed-By:/) { signed=$i; sub(/^Signed-By:[ \t]*/, "", signed) }
        }
        if (types ~ /(^| )deb( |$)/ && suites ~ /(^| )[a-z]+( |$)/ && uris ~ /debian\/?$/) {
          split(uris, u, " "); print u[1], signed; exit
        }
      }' "$f") || true
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { if ($(i+1) ~ /^[a-z]+$/) { print $i; exit } } }' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || fail "no Debian mirror found in /etc/apt/sources.list or /etc/apt/sources.list.d"
  [ -n "$key" ] && [ -f "$key" ] || key=/usr/share/keyrings/debian-archive-keyring.gpg
  echo "${uri%/} $key"
}
