#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a set time.
# Usage: fuzz/run.sh [seconds per target]   (default 60; FUZZ_BUILD_DIR picks the build dir)
# A crash leaves its input in the build directory's fuzz/artifacts and fails the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
"$root/scripts/setup.sh" fuzz
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DGOLDEN_LIVE_FUZZ=ON \
  -DGOLDEN_LIVE_SELFTESTS=OFF >/dev/null
targets=(options_fuzz parameterized_fuzz terminfo_fuzz golden_exit_code_fuzz text_diff_fuzz)
cmake --build "$build" --target "${targets[@]}"
for target in "${targets[@]}"; do
  corpus="$build/fuzz/corpus/$target"
  artifacts="$build/fuzz/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  seeds="$root/fuzz/seeds/$target"
  echo "fuzz: $target for ${seconds}s"
  max_len=512
  # Compiled terminfo entries are a few kilobytes.
  [ "$target" = terminfo_fuzz ] && max_len=4096
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" \
    -timeout=10 -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus" \
    $( [ -d "$seeds" ] && echo "$seeds" )
done
