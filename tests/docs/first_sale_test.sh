#!/usr/bin/env bash
# The README's first sale, run from the README itself: the shell block between
# its first-sale marks, in a folder where build/ and tools/ are those of this
# build, so that a change to a tool or to the text that breaks it fails here.
# first_sale_test.sh BUILD SOURCE
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tavsat-first-sale-XXXXXX")
# An emulator left by a block that stopped half-way: its lock file names it.
stop_emulator() {
  local pid
  pid=$(cat "$work/first-sale/ports/tavsat-emu-COM7.lock" 2>/dev/null) && kill "$pid" 2>/dev/null || true
}
trap 'stop_emulator; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

sed -n '/^<!-- first-sale -->$/,/^<!-- \/first-sale -->$/p' "$src/README.md" | sed '1,2d;$d' | sed '$d' > "$work/first-sale.sh"
[ -s "$work/first-sale.sh" ] || fail "no first-sale block in README.md"
ln -s "$build" "$work/build"
ln -s "$src/tools" "$work/tools"
(cd "$work" && bash -e first-sale.sh) > "$work/out.txt" 2>&1 || { cat "$work/out.txt"; fail "the first sale stopped"; }
cat "$work/out.txt"
till=$work/first-sale
grep -q '^06000|CFe[0-9]\{44\}|15.90$' "$work/out.txt" || fail "no sale issued"
grep -q '^07000|CFe[0-9]\{44\}|15.90$' "$work/out.txt" || fail "no cancellation issued"
grep -q 'CANCELAMENTO' "$work/out.txt" || fail "no receipt of the cancellation"
grep -q 'every file present and every hash right' "$work/out.txt" || fail "the export was not checked"
grep -q "^every check passed$" "$work/out.txt" || fail "the doctor found a fault in the till of the first sale"
grep -q "device clock: within 1 minute of the till's clock$" "$work/out.txt" || fail "the doctor's clock reading is not in plain English"
[ "$(ls "$till"/export/*.xml | wc -l)" = 2 ] || fail "the export does not hold the sale and its cancellation"
# What the emulator showed of each command, without the activation code.
for fn in ConsultarSAT AtivarSAT AssociarAssinatura EnviarDadosVenda CancelarUltimaVenda; do
  grep -q " $fn 00000[0-9]: [0-9]\{5\} " "$till/emulator.log" || fail "the emulator's --verbose did not show $fn"
done
! grep -q 12345678 "$till/emulator.log" || fail "the emulator showed the activation code"
