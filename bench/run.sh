#!/usr/bin/env bash
# Builds the programs without sanitizers (build/) and runs every benchmark,
# each printing its own report; then one table of the figures they give as
# "RESULT | measure | figure | goal" lines. Run it with nothing else busy on
# the machine: the figures are ratios against tools timed in the same run,
# but a loaded machine still moves them.
#
#   bash bench/run.sh [bench_name ...]     (default: every bench_*.cpp)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in bench/bench_*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
cmake --preset default >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for n in "${names[@]}"; do
  echo "== $n"
  if ! "build/bench/$n" | tee -a "$log" | sed 's/^/   /'; then
    echo "   ($n failed)"
    echo "RESULT | $n | failed | -" >>"$log"
  fi
done
echo
echo "| measure | figure | goal |"
echo "|---|---|---|"
grep '^RESULT |' "$log" | sed 's/^RESULT //' || true
