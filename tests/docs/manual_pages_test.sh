#!/usr/bin/env bash
# The manual pages as man shows them: in UTF-8 (no "?" where the help has a
# letter), every option and every function a paragraph of its own, and
# tavsat(3) with each of the sixteen functions and the library's error texts.
# manual_pages_test.sh BUILD [EMULATOR...]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
run=("$@")
fail() { echo "FAILED: $*" >&2; exit 1; }
export LC_ALL=C.UTF-8 MANWIDTH=200
work=$(mktemp -d "${TMPDIR:-/tmp}/tavsat-man-XXXXXX")
trap 'rm -rf "$work"' EXIT

for tool in tavsat-cli tavsat-emu tavsat-doctor tavsat-extrato tavsat-hub; do
  page=$build/man/$tool.1.gz
  [ -s "$page" ] || fail "no $page"
  man -l "$page" 2> "$work/warnings" | col -bx > "$work/page"
  [ ! -s "$work/warnings" ] || { cat "$work/warnings"; fail "$tool: man warned"; }
  "${run[@]}" "$build/$tool" --help > "$work/help"
  [ "$(tr -cd '?' < "$work/page" | wc -c)" -le "$(tr -cd '?' < "$work/help" | wc -c)" ] ||
    fail "$tool: the page has a ? that its help has not: $(grep -n '?' "$work/page" | head -3)"
  # Each option of the help opens a line of its own on the page.
  sed -n 's/^  \(-[-a-zA-Z0-9,]*\).*/\1/p' "$work/help" | sort -u > "$work/options"
  [ -s "$work/options" ] || fail "$tool: no options read from its help"
  while read -r option; do
    grep -q -- "^ *$option\( \|$\)" "$work/page" || fail "$tool: $option does not open a paragraph of its own"
  done < "$work/options"
done

# Each function's signature on a line of its own.
man -l "$build/man/tavsat-cli.1.gz" | col -bx > "$work/page"
for fn in AtivarSAT ComunicarCertificadoICPBRASIL EnviarDadosVenda CancelarUltimaVenda ConsultarSAT TesteFimAFim \
          ConsultarStatusOperacional ConsultarNumeroSessao ConfigurarInterfaceDeRede AssociarAssinatura \
          AtualizarSoftwareSAT ExtrairLogs BloquearSAT DesbloquearSAT TrocarCodigoDeAtivacao \
          ConsultarUltimaSessaoFiscal VersaoDllTavSAT; do
  grep -q "^ *$fn\( \|$\)" "$work/page" || fail "tavsat-cli(1): $fn is not on a line of its own"
  grep -q "^ *$fn(" <(man -l "$build/man/tavsat.3.gz" | col -bx) || fail "tavsat(3) has no section for $fn"
done
man -l "$build/man/tavsat.3.gz" 2>&1 | col -bx > "$work/library"
grep -q 'São Paulo' "$work/library" || fail "tavsat(3) is not read as UTF-8"
for status in -01000 -01001 -01002 -01005 -01007 -02002 -02003 -02004 -02005 -00001; do
  grep -q "SAT Erro\[$status\]" "$work/library" || fail "tavsat(3) does not explain $status"
done
echo "manual pages: all five tools and tavsat(3) read back through man"
