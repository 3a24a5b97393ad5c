#!/usr/bin/env bash
# Runs each fuzz target of a built tree (make fuzz: build-asan, where clang
# builds them beside the suites) for a bounded time on a copy of its
# committed seed corpus, as many at once as there are cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree=$(cd "${1:-$root/build-asan}" && pwd)
seconds=${FUZZ_SECONDS:-30}
work=$(mktemp -d "${TMPDIR:-/tmp}/tavsat-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT

# One target: its status, and its last line (or its last 40 on a failure) in $work/TARGET/result.
fuzz_one() {
  local target=$1 corpus=$2
  mkdir -p "$work/$target/corpus"
  cp "$corpus"* "$work/$target/corpus/"
  # A target's dictionary, where it has one: the tokens of its format.
  local dict=()
  [ ! -f "$root/fuzz/dictionaries/$target.dict" ] || dict=(-dict="$root/fuzz/dictionaries/$target.dict")
  if (cd "$work/$target" && "$tree/fuzz/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=0 corpus > log.txt 2>&1); then
    tail -n 1 "$work/$target/log.txt" > "$work/$target/result"
  else
    { echo "FAILED:"; tail -n 40 "$work/$target/log.txt"; } > "$work/$target/result"
    return 1
  fi
}

echo "each target for ${seconds} s, $(nproc) at once"
running=0
for corpus in "$root"/fuzz/corpus/*/; do
  if [ "$running" -ge "$(nproc)" ]; then wait -n || true; running=$((running - 1)); fi
  fuzz_one "$(basename "$corpus")" "$corpus" &
  running=$((running + 1))
done
wait || true
failed=0
for corpus in "$root"/fuzz/corpus/*/; do
  target=$(basename "$corpus")
  echo "fuzz_$target: $(cat "$work/$target/result" 2>/dev/null || echo "FAILED: no result")"
  grep -q '^FAILED:' "$work/$target/result" 2>/dev/null && failed=1
  [ -f "$work/$target/result" ] || failed=1
done
exit $failed
