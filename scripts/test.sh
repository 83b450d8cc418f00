#!/usr/bin/env bash
# Sets up, builds (with address and undefined-behaviour sanitizers) and runs
# every test, the DOSBox end-to-end tests included.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
cd "$top"
cmake --preset test >/dev/null
cmake --build "$top/build-test" -j"$(nproc)"
ctest --test-dir "$top/build-test" --output-on-failure -j2 --timeout 900
