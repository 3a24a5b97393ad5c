"""Tills at once against a hub, each with its own mix of calls, as the
existing hub's Python client makes them. Prints a JSON summary: calls made,
replies that did not come, replies that belong to another till (by the
session's range), session numbers seen twice, and the seconds it took.
Usage: hub_load.py URL TILLS CALLS_PER_TILL SALE_FILE"""
import json
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

url, tills, calls, sale_file = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
with open(sale_file, encoding="utf-8") as f:
    sale = f.read()
MIX = [("consultarsat", {}), ("consultarstatusoperacional", {}), ("enviardadosvenda", {"dados_venda": sale}),
       ("consultarsat", {})]
lock = threading.Lock()
summary = {"calls": 0, "lost": 0, "wrong_till": 0, "repeated_sessions": 0, "not_ok": []}
sessions = set()


def till(caixa):
    first, last = 100000 + 900 * caixa, 100000 + 900 * caixa + 898
    for i in range(calls):
        function, fields = MIX[i % len(MIX)]
        data = urllib.parse.urlencode(dict(numero_caixa=caixa, **fields)).encode()
        try:
            with urllib.request.urlopen(url + "/hub/v1/" + function, data=data, timeout=120) as r:
                retorno = json.loads(r.read())["retorno"]
        except (urllib.error.URLError, OSError, ValueError) as e:
            with lock:
                summary["calls"] += 1
                summary["lost"] += 1
                summary["not_ok"].append(str(e))
            continue
        session = int(retorno.split("|", 1)[0]) if retorno[:1].isdigit() else -1
        with lock:
            summary["calls"] += 1
            if not first <= session <= last:
                summary["wrong_till"] += 1
            if session in sessions:
                summary["repeated_sessions"] += 1
            sessions.add(session)
            if retorno[7:10] not in ("080", "100", "060"):
                summary["not_ok"].append(retorno[:80])


started = time.monotonic()
threads = [threading.Thread(target=till, args=(c,)) for c in range(1, tills + 1)]
for t in threads:
    t.start()
for t in threads:
    t.join()
summary["seconds"] = round(time.monotonic() - started, 2)
summary["not_ok"] = summary["not_ok"][:5]
print(json.dumps(summary))
