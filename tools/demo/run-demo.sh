#!/usr/bin/env bash
# The demo: tavsat-emu in a scratch folder and a sequence of calls through
# the library with tavsat-cli, with a short summary of each reply.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cli="$build/tavsat-cli"
emu="$build/tavsat-emu"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavsat-demo-XXXXXX")
export TAVSAT_PORTS_DIR="$scratch/ports"
cd "$scratch"

emu_out="$scratch/emu.out"
"$emu" --com 7 > "$emu_out" &
emu_pid=$!
cleanup() { kill "$emu_pid" 2>/dev/null || true; wait "$emu_pid" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$emu_out" ] && break; sleep 0.1; done
echo "emulator ready: $(cat "$emu_out")"

# The first call writes SAT.ini from its template; then point it at the emulator.
"$cli" VersaoDllTavSAT
sed -i -e '/^\[SAT_EMULATOR\]/,/^\[/ s/^SerialPortWindows=.*/SerialPortWindows=COM7/' \
       -e '/^\[SAT_EMULATOR\]/,/^\[/ s/^Enable=.*/Enable=1/' \
       -e 's/^LogMode=.*/LogMode=3/' SAT.ini
touch -d '+1 second' SAT.ini

summary() {  # function, then the reply on standard input
  IFS='|' read -r session code f3 f4 _ || true
  case "$1" in
    EnviarDadosVenda|CancelarUltimaVenda) echo "  $1: session $session, code $code ($f4)";;
    *) echo "  $1: session $session, code $code ($f3)";;
  esac
}

code=123456789
cat > sale.xml <<'XML'
<CFe><infCFe versaoDadosEnt="0.07"><ide><CNPJ>16716114000172</CNPJ><signAC>SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT</signAC><numeroCaixa>001</numeroCaixa></ide><emit><CNPJ>08723218000186</CNPJ><IE>562377111111</IE><indRatISSQN>N</indRatISSQN></emit><dest/><det nItem="1"><prod><cProd>1</cProd><xProd>Cafe</xProd><NCM>09012100</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vUnCom>5.75</vUnCom><indRegra>A</indRegra></prod><imposto><ICMS><ICMSSN102><Orig>0</Orig><CSOSN>102</CSOSN></ICMSSN102></ICMS></imposto></det><total/><pgto><MP><cMP>01</cMP><vMP>5.75</vMP></MP></pgto></infCFe></CFe>
XML

run() {
  local fn=$1; shift
  local reply status=0
  reply=$("$cli" "$fn" "$@") || status=$?
  if [ "$status" -ne 0 ]; then echo "  $fn failed ($status): $reply"; return 1; fi
  printf '%s\n' "$reply" | summary "$fn"
}

echo "calls through the library:"
run ConsultarSAT -
run ConsultarStatusOperacional - "$code"
run EnviarDadosVenda - "$code" @sale.xml
run ExtrairLogs - "$code"
run ConsultarUltimaSessaoFiscal - "$code"

echo "last lines of the trace log:"
tail -n 6 Log/*_SAT_api.log | sed 's/^/  /'
echo "demo folder: $scratch"
