#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from the committed seeds. A
# crash, a sanitizer finding, a broken invariant or a hanging input fails the run; the input
# that did it is kept under the build directory's fuzz-findings/.
#   bash fuzz/run.sh [SECONDS]   seconds per target, 25 unless given
# KWO_FUZZ_BUILD_DIR replaces the preset's build directory.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-25}
build=${KWO_FUZZ_BUILD_DIR:-build-fuzz}
# KWO_JOBS leaves cores to others on a shared machine, as for tools/kwo.sh.
jobs=${KWO_JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "$jobs" --target kwo_fuzz_keys kwo_fuzz_script
# The targets run in a scratch directory of their own: every path they get must be absolute.
build=$(cd "$build" && pwd)
here=$(pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings="$build/fuzz-findings"
mkdir -p "$findings"

for target in keys script; do
  # New inputs go to a scratch corpus; the committed seeds are only read.
  mkdir -p "$work/$target"
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=("-dict=$here/fuzz/$target.dict")
  log="$work/$target.log"
  if ! "$build/kwo_fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" -artifact_prefix="$findings/$target-" \
      "$work/$target" "$here/fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: kwo_fuzz_$target found a fault; the input is in $findings" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz: kwo_fuzz_$target ran ${runs:-?} inputs in ${seconds} s without a finding"
done
