"""Bytes on the wire that a careless or hostile client sends a hub, one case
a run: prints one JSON object with what came back.
Usage: hub_edges.py HOST PORT CASE [N]
  pipelined   three form posts written at once: every reply, in order
  nested      a JSON field nested 100,000 deep
  big_head    a GET with 300,000 header lines
  slow_heads  N connections sending a header line every 2 s while a sound
              till calls; then how long one of them was let go on"""
import json
import resource
import socket
import sys
import threading
import time
import urllib.parse
import urllib.request

host, port, case = sys.argv[1], int(sys.argv[2]), sys.argv[3]
FORM = (b"POST /hub/v1/consultarsat HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 14\r\n\r\nnumero_caixa=1")


def read_replies(sock, count, wait=10):
    """Up to count HTTP replies from sock: each its status and body, until
    the connection closes or wait seconds pass."""
    sock.settimeout(wait)
    data, replies = b"", []
    while len(replies) < count:
        head_end = data.find(b"\r\n\r\n")
        if head_end >= 0:
            head = data[:head_end].decode("latin-1").split("\r\n")
            length = 0
            for line in head[1:]:
                name, _, value = line.partition(":")
                if name.strip().lower() == "content-length":
                    length = int(value)
            if len(data) >= head_end + 4 + length:
                replies.append({"status": int(head[0].split(" ")[1]), "head": head[1:],
                                "body": data[head_end + 4:head_end + 4 + length].decode("utf-8", "replace")})
                data = data[head_end + 4 + length:]
                continue
        try:
            got = sock.recv(65536)
        except (socket.timeout, OSError):
            break
        if not got:
            break
        data += got
    return replies


def send_then_status(raw):
    """Sends raw (the server may stop reading it) and returns the status of
    the reply, 0 for none."""
    s = socket.create_connection((host, port), timeout=20)
    try:
        try:
            s.sendall(raw)
        except OSError:
            pass
        replies = read_replies(s, 1)
        return replies[0] if replies else {"status": 0, "body": ""}
    finally:
        s.close()


def sound_call():
    request = urllib.request.Request("http://%s:%d/hub/v1/consultarsat" % (host, port),
                                     data=urllib.parse.urlencode({"numero_caixa": 9}).encode())
    started = time.monotonic()
    with urllib.request.urlopen(request, timeout=30) as response:
        retorno = json.loads(response.read())["retorno"]
    return {"sound_status": response.status, "sound_code": retorno[7:12], "sound_seconds": time.monotonic() - started}


def listen_queue():
    """The connections waiting on the hub's listening socket for it to take
    them (the kernel's accept queue, as /proc/net/tcp shows it)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if fields[3] == "0A" and int(fields[1].rsplit(":", 1)[1], 16) == port:
                return int(fields[4].split(":")[1], 16)
    return 0


def taken_in(wait=20):
    """Until the hub has taken in every connection made, at most wait seconds."""
    deadline = time.monotonic() + wait
    while listen_queue() > 0 and time.monotonic() < deadline:
        time.sleep(0.05)


def slow_heads(count):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, count + 256), hard))
    sockets = []
    for _ in range(count):
        s = socket.create_connection((host, port))
        s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")
        sockets.append(s)
    started = time.monotonic()
    result = {}

    def drip():
        n = 0
        while time.monotonic() - started < 20:
            time.sleep(2)
            n += 1
            for s in sockets:
                try:
                    s.send(b"X-Slow-%d: still coming\r\n" % n)
                except OSError:
                    pass

    threading.Thread(target=drip, daemon=True).start()
    # The sound call comes once the hub holds every slow head.
    taken_in()
    result.update(sound_call())
    # One of them: how long the hub waited for its head, and what it said.
    watched = sockets[0]
    watched.settimeout(25)
    try:
        said = watched.recv(4096).decode("latin-1")
    except OSError:
        said = ""
    result["slow_cut_seconds"] = time.monotonic() - started
    result["slow_status"] = int(said.split(" ")[1]) if said.startswith("HTTP/") else 0
    for s in sockets:
        s.close()
    return result


if case == "pipelined":
    s = socket.create_connection((host, port))
    s.sendall(FORM * 3)
    replies = read_replies(s, 3)
    s.close()
    result = {"statuses": [r["status"] for r in replies],
              "sessions": [int(json.loads(r["body"])["retorno"].split("|")[0]) for r in replies if r["status"] == 200]}
elif case == "nested":
    body = b'{"numero_caixa": 1, "numero_sessao": ' + b"[" * 100000 + b"}"
    reply = send_then_status(b"POST /v1/ConsultarNumeroSessao HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             b"Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
    result = {"status": reply["status"], "body": reply["body"]}
elif case == "big_head":
    reply = send_then_status(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + b"X-Filler: 0123\r\n" * 300000 + b"\r\n")
    result = {"status": reply["status"]}
elif case == "slow_heads":
    result = slow_heads(int(sys.argv[4]))
else:
    sys.exit("unknown case " + case)
print(json.dumps(result))
