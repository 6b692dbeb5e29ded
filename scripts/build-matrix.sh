#!/usr/bin/env bash
# The build matrix: each configuration is built with warnings as errors, but only its unit
# tests and golden_live with the stand-in kiv (the slow end-to-end tests are left to the full
# suite of scripts/test.sh), and then runs those: `ctest -L 'unit|live'`.
#
# Usage: scripts/build-matrix.sh [COMPILER:BUILD_TYPE...]
#   default: g++ with each of Debug, Release, RelWithDebInfo and MinSizeRel, and clang++-19
#   with Debug (Debian's default clang 14 lacks std::source_location with this libstdc++).
# BUILD_ROOT chooses where the build directories go (default build-matrix).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" test >/dev/null
build_root=${BUILD_ROOT:-$root/build-matrix}
configs=("$@")
if ((${#configs[@]} == 0)); then
  configs=(g++:Debug g++:Release g++:RelWithDebInfo g++:MinSizeRel clang++-19:Debug)
fi

for config in "${configs[@]}"; do
  compiler=${config%%:*}
  build_type=${config#*:}
  build="$build_root/${compiler//+/x}-$build_type"
  log="$build/matrix.log"
  mkdir -p "$build"
  echo "== $compiler $build_type =="
  start=$SECONDS
  if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
           -DCMAKE_BUILD_TYPE="$build_type" -DGOLDEN_LIVE_WERROR=ON -DGOLDEN_LIVE_SELFTESTS=ON &&
         cmake --build "$build" --target unit_tests golden_live kiv_at_default_path; } >"$log" 2>&1; then
    cat "$log"
    echo "build-matrix: $compiler $build_type does not build cleanly" >&2
    exit 1
  fi
  built=$((SECONDS - start))
  if ! (cd "$build" && ctest --output-on-failure -j "$(nproc)" -L '^(unit|live)$') >>"$log" 2>&1; then
    cat "$log"
    echo "build-matrix: $compiler $build_type fails its unit tests" >&2
    exit 1
  fi
  summary=$(grep -E 'tests passed' "$log" | tail -n 1)
  echo "built in ${built}s; $summary, tested in $((SECONDS - start - built))s"
  # ctest's list of skipped tests, so that CI's summary shows them for this stage too.
  sed -n '/^The following tests did not run:$/,/^[^\t]*$/{/^The following/p;/^\t/p}' "$log"
done
