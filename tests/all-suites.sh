#!/usr/bin/env bash
# make test: every tree built once and every suite run on it. The plain tree
# is built first; the others are then built one at a time at the lowest
# priority, while the suites of the trees already built run beside them: the
# Linux suites in one lane and the Wine suites (which share the prefixes'
# servers) in another. On a machine of few cores the builds so take only the
# time the suites leave. Each step's time is printed at the end and, when
# TAVSAT_STEP_TIMES names a file, added to it.
set -uo pipefail
cd "$(dirname "$0")/.."
make=${MAKE:-make}
work=$(mktemp -d "${TMPDIR:-/tmp}/tavsat-suites-XXXXXX")
builder=
cleanup() {
  [ -z "$builder" ] || kill "$builder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# step NAME SECONDS, in the order the steps end.
step() { echo "$1 $2" >> "$work/times"; }
timed() {
  local name=$1 t0=$SECONDS status
  shift
  "$@"
  status=$?
  step "$name" $((SECONDS - t0))
  return $status
}

timed build $make build || exit 1

# Each tree's log is shown when its build fails, and its warnings at the end.
trees=(build-win build-win32 build-asan build-tsan build-arm64 build-armhf)
(
  for tree in "${trees[@]}"; do
    if timed "$tree" nice -n 19 $make "$tree" > "$work/$tree.log" 2>&1; then
      echo ok > "$work/$tree.done"
    else
      echo failed > "$work/$tree.done"
    fi
  done
) &
builder=$!

# Waits for the trees a suite needs: false, with the log, if one failed.
built() {
  local tree
  for tree in "$@"; do
    # A builder that is gone without a word for this tree will never give one.
    while [ ! -e "$work/$tree.done" ]; do
      if ! kill -0 "$builder" 2>/dev/null && [ ! -e "$work/$tree.done" ]; then
        echo "$tree: the builds ended before it was built"
        return 1
      fi
      sleep 1
    done
    [ "$(cat "$work/$tree.done")" = ok ] && continue
    echo "$tree: the build failed:"
    tail -n 60 "$work/$tree.log"
    return 1
  done
}
# suite NAME TREE...: make suite-NAME once its trees are built; a failure is
# noted in $work/failed.
suite() {
  local name=$1
  shift
  if ! built "$@" || ! timed "suite-$name" $make "suite-$name"; then echo "$name" >> "$work/failed"; fi
}

( suite plain; suite asan build-asan; suite tsan build-tsan; suite arm64 build-arm64; suite armhf build-armhf ) &
linux=$!
( suite wine-road build-win build-win32; suite win build-win build-win32 ) &
wine=$!
wait "$linux" "$wine" "$builder"
builder=

for tree in "${trees[@]}"; do
  grep -h 'warning:' "$work/$tree.log" 2>/dev/null | sed "s|^|  $tree: |"
done
echo
echo "time of each step ($(nproc) cores):"
awk '{ printf "  %-20s %5d s\n", $1, $2 }' "$work/times"
[ -z "${TAVSAT_STEP_TIMES:-}" ] || cat "$work/times" >> "$TAVSAT_STEP_TIMES"
if [ -s "$work/failed" ]; then
  echo "failed: $(tr '\n' ' ' < "$work/failed")"
  exit 1
fi
