#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time on a
# copy of its committed seed corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-30}
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVSAT_FUZZ=ON -DTAVSAT_TESTS=OFF -DTAVSAT_BENCH=OFF > /dev/null
targets=()
for corpus in "$root"/fuzz/corpus/*/; do targets+=("fuzz_$(basename "$corpus")"); done
cmake --build "$root/build-fuzz" -j "$(nproc)" --target "${targets[@]}"
work=$(mktemp -d "${TMPDIR:-/tmp}/tavsat-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
for corpus in "$root"/fuzz/corpus/*/; do
  target=$(basename "$corpus")
  mkdir -p "$work/$target/corpus"
  cp "$corpus"* "$work/$target/corpus/"
  echo "fuzz_$target: ${seconds} s"
  if ! (cd "$work/$target" && "$root/build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=0 corpus > log.txt 2>&1); then
    echo "fuzz_$target FAILED:"; tail -n 40 "$work/$target/log.txt"; failed=1
  else
    tail -n 1 "$work/$target/log.txt"
  fi
done
exit $failed
