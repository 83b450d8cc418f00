#!/usr/bin/env bash
# Sets up, builds, and starts korvane on the demo machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
step() { printf 'demo: %s\n' "$*"; }
# Each step says what it does when it has work to do; a later run with
# everything in place prints nothing before korvane starts.
# What a later run with nothing changed skips (it then starts in a fraction
# of a second): the set-up check while no package was installed or removed
# since it passed (dpkg's status file is older than its stamp), the build
# while no file of the sources is newer than the last build's stamp (a new,
# removed or renamed file changes its folder's time too), and the splash
# picture while it is newer than the script that draws it.
stamps="$top/build/demo-stamps"
if [ ! -f "$stamps/setup" ] || [ /var/lib/dpkg/status -nt "$stamps/setup" ] ||
   [ "$top/scripts/setup.sh" -nt "$stamps/setup" ]; then
  bash "$top/scripts/setup.sh" demo
  mkdir -p "$stamps" && touch "$stamps/setup"
fi
if [ ! -f "$top/build/CMakeCache.txt" ]; then
  step "configuring the build in build/ (first run)"
  cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# Only what the demo runs is built (korvane and tarnvik; `cmake --build build`
# builds the DOS programs, tests and benchmarks too). The build's own progress
# lines ("[ 42%] Building ...", "[12/87] Linking ...") are shown, cut to the
# terminal's width so that none wraps; "Built target" lines and an up-to-date
# build print nothing. The whole log is kept and shown if the build fails.
sources_changed() {
  [ -f "$stamps/build" ] && [ -x "$top/build/korvane" ] && [ -x "$top/build/tarnvik" ] || return 0
  [ -n "$(cd "$top" && find CMakeLists.txt CMakePresets.json cmake common korvane platform tarnvik \
            -newer "$stamps/build" -print -quit 2>/dev/null)" ]
}
if sources_changed; then
# The stamp is taken before the build starts: a file saved during the build
# is newer than it, so the next run builds again.
mkdir -p "$stamps" && touch "$stamps/build.next"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
width=$(tput cols 2>/dev/null || echo 80)
set +e
cmake --build "$top/build" -j"$(nproc)" --target korvane tarnvik 2>&1 | tee "$log" |
  awk -v width="$width" '/^\[ *[0-9]+(%|\/[0-9]+)\] / && !/\] (Built target|Re-checking globbed)/ {
         if (!shown) { print "demo: building korvane (the first build takes about a minute)"; shown = 1 }
         print substr($0, 1, width > 1 ? width - 1 : 79); fflush() }'
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  step "the build failed (its output is above)" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
mv "$stamps/build.next" "$stamps/build"
fi
cd "$top"
# korvane greets with the splash picture of its start folder.
if [ ! -f "$top/korva30.pcx" ] || [ "$top/tools/splash/make_splash.py" -nt "$top/korva30.pcx" ]; then
  python3 "$top/tools/splash/make_splash.py" "$top/korva30.pcx"
fi
exec "$top/build/korvane" "$@"
