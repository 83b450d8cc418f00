#!/usr/bin/env bash
# Sets up, builds, and starts korvane on the demo machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j"$(nproc)" >/dev/null
cd "$top"
exec "$top/build/korvane" "$@"
