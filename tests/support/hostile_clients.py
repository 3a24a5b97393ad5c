"""Hostile and broken clients against a hub, all at once, then one sound
till: prints one JSON object with what each got and how long the sound call
took. Usage: hostile_clients.py HOST PORT IDLE_CONNECTIONS"""
import json
import resource
import socket
import sys
import threading
import time
import urllib.parse
import urllib.request

host, port, idle = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, idle + 256), hard))


def status_of(raw, wait=10):
    """Sends raw bytes and returns the status line's code (0 for none)."""
    s = socket.create_connection((host, port), timeout=wait)
    try:
        s.sendall(raw)
        reply = s.recv(4096).decode("latin-1")
        return int(reply.split(" ")[1]) if reply.startswith("HTTP/") else 0
    except (OSError, ValueError, IndexError):
        return 0
    finally:
        s.close()


result = {}
idle_sockets = [socket.create_connection((host, port)) for _ in range(idle)]


def drip():
    s = socket.create_connection((host, port))
    s.sendall(b"POST /hub/v1/consultarsat HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n")
    try:
        for _ in range(100):
            s.sendall(b"n")
            time.sleep(1)
    except OSError:
        pass


threading.Thread(target=drip, daemon=True).start()
result["malformed"] = status_of(b"THIS IS NOT HTTP\r\n\r\n")
result["huge_body"] = status_of(b"POST /hub/v1/enviardadosvenda HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                b"Content-Type: application/x-www-form-urlencoded\r\n"
                                b"Content-Length: 1073741824\r\n\r\nnumero_caixa=1&dados_venda=")
started = time.monotonic()
request = urllib.request.Request("http://%s:%d/hub/v1/consultarsat" % (host, port),
                                 data=urllib.parse.urlencode({"numero_caixa": 9}).encode())
with urllib.request.urlopen(request, timeout=30) as response:
    result["sound_status"] = response.status
    result["sound_retorno"] = json.loads(response.read())["retorno"]
result["sound_seconds"] = time.monotonic() - started
print(json.dumps(result))
for s in idle_sockets:
    s.close()
