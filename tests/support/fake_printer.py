#!/usr/bin/env python3
"""A network receipt printer for the tests: listens on 127.0.0.1, prints its
port, answers the status requests DLE EOT 1, 2 and 4 with the bytes given
(hex, "16,12,12" by default: online, no fault, paper present; "none" answers
nothing), and writes every other byte it receives, connection after
connection, to OUT. With --count N it ends after N connections."""
import argparse
import socket
import sys

DLE, EOT = 0x10, 0x04


def serve(conn, answers, out):
    pending = b""
    with conn:
        while True:
            data = conn.recv(65536)
            if not data:
                break
            pending += data
            # Status requests are answered as they come; the rest is the receipt.
            while len(pending) >= 3 and pending[0] == DLE and pending[1] == EOT:
                if answers is not None and pending[2] in answers:
                    conn.sendall(bytes([answers[pending[2]]]))
                pending = pending[3:]
            if len(pending) >= 3 or (pending and pending[0] != DLE):
                out.write(pending)
                out.flush()
                pending = b""
        out.write(pending)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--status", default="16,12,12")
    p.add_argument("--count", type=int, default=0)
    a = p.parse_args()
    answers = None if a.status == "none" else dict(zip((1, 2, 4), (int(x, 16) for x in a.status.split(","))))
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(listener.getsockname()[1], flush=True)
    served = 0
    with open(a.out, "ab") as out:
        while a.count == 0 or served < a.count:
            conn, _ = listener.accept()
            serve(conn, answers, out)
            served += 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
