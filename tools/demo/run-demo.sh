#!/usr/bin/env bash
# The demo: tavsat-emu in a scratch folder, and the day of a till through
# the library with tavsat-cli, with a short summary of each reply.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
samples=$(cd "$(dirname "$0")/../emulator/samples" && pwd)
cli="$build/tavsat-cli"
emu="$build/tavsat-emu"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavsat-demo-XXXXXX")
export TAVSAT_PORTS_DIR="$scratch/ports"
cd "$scratch"

# Starts the emulator with these options; the device keeps its state in a file.
emu_pid=
start_emulator() {
  : > emu.out
  "$emu" --com 7 --state "$scratch/device-state.txt" "$@" > emu.out &
  emu_pid=$!
  for _ in $(seq 50); do [ -s emu.out ] && break; sleep 0.1; done
  echo "device emulator${1:+ ($*)}: $(cat emu.out)"
}
stop_emulator() { [ -z "$emu_pid" ] || { kill "$emu_pid" 2>/dev/null || true; wait "$emu_pid" 2>/dev/null || true; }; }
hub_pid=
stop_hub() { [ -z "$hub_pid" ] || { kill "$hub_pid" 2>/dev/null || true; wait "$hub_pid" 2>/dev/null || true; }; hub_pid=; }
trap 'stop_hub; stop_emulator' EXIT
start_emulator

# The first call writes SAT.ini from its template; then point it at the
# emulator, switch the archive on and log information.
echo "library: $("$cli" VersaoDllTavSAT)"
mkdir -p cupons
sed -i -e '/^\[SAT_EMULATOR\]/,/^\[/ s/^SerialPortWindows=.*/SerialPortWindows=COM7/' \
       -e '/^\[SAT_EMULATOR\]/,/^\[/ s/^Enable=.*/Enable=1/' \
       -e '/^\[TOLVAN_CFE\]/,/^\[/ s|^PathLinux=.*|PathLinux='"$scratch"'/cupons|' \
       -e '/^\[TOLVAN_CFE\]/,/^\[/ s/^Enable=.*/Enable=1/' \
       -e 's/^LogMode=.*/LogMode=3/' SAT.ini
touch -d '+1 second' SAT.ini

code=demo1234
signature="SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT"
last_key=""
sales=0

# Calls a function and prints its code and message (sales: key and total).
call() {
  local fn=$1; shift
  local reply status=0
  reply=$("$cli" "$fn" "$@") || status=$?
  if [ "$status" -ne 0 ]; then echo "  $fn: library error: $reply"; return 1; fi
  IFS='|' read -r -a f <<< "$reply"
  case "$fn" in
    EnviarDadosVenda|CancelarUltimaVenda)
      printf '  %-28s %s %s %s\n' "$fn" "${f[1]}" "${f[2]}" "${f[3]}"
      # The issued ones, for their receipts: the first sale in venda.txt, the later ones numbered.
      case "${f[1]}" in
        06000) sales=$((sales + 1))
               if [ "$sales" = 1 ]; then printf '%s\n' "$reply" > venda.txt; else printf '%s\n' "$reply" > "venda-$sales.txt"; fi;;
        07000) printf '%s\n' "$reply" > cancelamento.txt;;
      esac
      if [ "${#f[@]}" -ge 10 ]; then
        printf '  %-28s key %s, total R$ %s\n' "" "${f[8]}" "${f[9]}"
        if [ "$fn" = EnviarDadosVenda ]; then last_key=${f[8]}; fi
      fi;;
    ConsultarStatusOperacional)
      printf '  %-28s %s %s (serial %s, LAN %s %s, state %s)\n' "$fn" "${f[1]}" "${f[2]}" "${f[5]}" "${f[6]}" "${f[7]}" "${f[27]}";;
    ConsultarUltimaSessaoFiscal)
      printf '  %-28s %s %s (session %s, key %s)\n' "$fn" "${f[1]}" "${f[3]}" "${f[0]}" "${f[8]:-}";;
    ExtrairLogs)
      printf '  %-28s %s %s (%s lines of device log)\n' "$fn" "${f[1]}" "${f[2]}" "$(printf '%s' "${f[5]}" | base64 -d | wc -l)";;
    *) printf '  %-28s %s %s\n' "$fn" "${f[1]}" "${f[2]}";;
  esac
}

echo "calls through the library:"
call ConsultarSAT -
call AtivarSAT - 1 "$code" 08723218000186 35
call AssociarAssinatura - "$code" 1671611400017208723218000186 "$signature"
call ConsultarStatusOperacional - "$code"
call EnviarDadosVenda - "$code" @"$samples/sale-many-items.xml"
call ConsultarUltimaSessaoFiscal - "$code"
sed "s/CHAVE/$last_key/" "$samples/cancel-template.xml" > cancel.xml
call CancelarUltimaVenda - "$code" "$last_key" @cancel.xml
echo "the receipt of the sale (tavsat-extrato, text):"
"$build/tavsat-extrato" venda.txt | sed 's/^/  /'
echo "the receipt of its cancellation:"
"$build/tavsat-extrato" --sale venda.txt cancelamento.txt | sed 's/^/  /'
for format in png pdf; do
  "$build/tavsat-extrato" --format "$format" --out "extrato-venda.$format" venda.txt
  "$build/tavsat-extrato" --format "$format" --out "extrato-cancelamento.$format" --sale venda.txt cancelamento.txt
done
echo "  also as extrato-venda.png, extrato-venda.pdf, extrato-cancelamento.png and extrato-cancelamento.pdf"
echo "a sale with the CFOP of a purchase, refused with the rule's code:"
sed 's|<CFOP>5102</CFOP>|<CFOP>1102</CFOP>|' "$samples/sale-one-item.xml" > refused.xml
call EnviarDadosVenda - "$code" @refused.xml
call EnviarDadosVenda - "$code" @"$samples/sale-one-item.xml"
echo "35 minutes later by the device's clock, too late to cancel:"
stop_emulator
start_emulator --clock-offset 2100
sed "s/CHAVE/$last_key/" "$samples/cancel-template.xml" > cancel.xml
call CancelarUltimaVenda - "$code" "$last_key" @cancel.xml
call ExtrairLogs - "$code"

echo "a sale through tavsat-hub, the shop's local service, by curl as a till without the library:"
TAVSAT_CODE="$code" "$build/tavsat-hub" --port 0 --state "$scratch/hub" > hub.out &
hub_pid=$!
for _ in $(seq 50); do [ -s hub.out ] && break; sleep 0.1; done
url=$(sed -n 's/.* listening on //p' hub.out)
echo "  $(cat hub.out)"
echo "  curl --data-urlencode numero_caixa=3 --data-urlencode dados_venda@sale-one-item.xml $url/hub/v1/enviardadosvenda"
curl -s --data-urlencode numero_caixa=3 --data-urlencode dados_venda@"$samples/sale-one-item.xml" \
  "$url/hub/v1/enviardadosvenda" | cut -c1-110 | sed 's/^/  /; s/$/.../'
stop_hub

echo "the support desk's checks of this till (tavsat-doctor; --verbose lists every SAT.ini key):"
"$build/tavsat-doctor" | sed 's/^/  /' || true
echo "archive files written:"
for f in cupons/*.sat; do printf '  %s (%s bytes)\n' "$f" "$(wc -c < "$f")"; done
echo "the coupons kept for five years (tavsat-cli archive export, then check):"
"$build/tavsat-cli" archive export cfe | sed 's/^/  /'
"$build/tavsat-cli" archive check cfe | sed 's/^/  /'
echo "the steps before the device is deactivated (tavsat-cli retire, the code from TAVSAT_CODE):"
TAVSAT_CODE="$code" "$build/tavsat-cli" retire | sed 's/^/  /' || true
echo "last lines of the trace log:"
tail -n 4 Log/*_SAT_api.log | cut -c1-160 | sed 's/^/  /'
echo "last lines of the protocol log:"
tail -n 4 Log/*_SAT_ProtocolLog.txt | cut -c1-160 | sed 's/^/  /'
echo "demo folder: $scratch"
