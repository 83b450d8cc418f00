#!/usr/bin/env bash
# Opens DOSBox with the DOS programs on the demo machine:
#   tools/run-dosbox.sh [build folder]      (default: build)
#
# C: is <build>/dos-run with KORVANE.EXE, TARNVIK.EXE, FLASHSVC.COM and
# KEYFEED.COM; D: is the host's machine folder ($KORVANE_MACHINE, else the
# demo machine under the XDG state folder, created by the host program on
# first use), so the flash areas are the very files the Linux korvane uses.
# FLASHSVC.COM D:\ is made resident before the prompt. Needs a display;
# set HEADLESS=1 to run the same set-up with the SDL dummy drivers (it then
# runs `KORVANE.EXE` once and exits).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
build=$(cd "$build" && pwd)
for p in KORVANE.EXE TARNVIK.EXE FLASHSVC.COM KEYFEED.COM; do
  if [ ! -f "$build/dos/$p" ]; then
    echo "run-dosbox: $build/dos/$p is missing; build first: cmake --build $build" >&2
    exit 2
  fi
done
command -v dosbox >/dev/null || { echo "run-dosbox: dosbox is not installed (apt-get install dosbox)" >&2; exit 2; }

if [ -n "${KORVANE_MACHINE:-}" ]; then
  machine=$KORVANE_MACHINE
else
  machine=${XDG_STATE_HOME:-$HOME/.local/state}/korvane/demo
fi
# The host program creates the demo machine and any missing area file (with
# the lower-case names both machines then share) when it boots the machine.
"$build/korvane" /? >/dev/null 2>&1 </dev/null || true
[ -f "$machine/machine.ini" ] || { echo "run-dosbox: no machine.ini in $machine" >&2; exit 2; }

run=$build/dos-run
mkdir -p "$run"
cp "$build"/dos/KORVANE.EXE "$build"/dos/TARNVIK.EXE "$build"/dos/FLASHSVC.COM "$build"/dos/KEYFEED.COM "$run"/
python3 "$top/tools/splash/make_splash.py" "$run/KORVA30.PCX"
cat > "$run/dosbox.conf" <<'EOF'
[sdl]
autolock=false
[cpu]
core=normal
cputype=386
cycles=fixed 30000
[mixer]
nosound=false
[dos]
xms=true
ems=false
umb=true
EOF

args=(-conf "$run/dosbox.conf" -c "mount c \"$run\"" -c "mount d \"$machine\"" -c "c:"
      -c "FLASHSVC.COM D:\\")
if [ -n "${HEADLESS:-}" ]; then
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
  args+=(-c "KORVANE.EXE > OUT.TXT" -c "exit")
  dosbox "${args[@]}" >/dev/null 2>&1
  cat "$run/OUT.TXT"
else
  exec dosbox "${args[@]}"
fi
