#!/usr/bin/python3
"""A CUPS backend of the tests: each job, as it comes, to the network printer
that its device URI names (tavsattest://HOST:PORT)."""
import os
import socket
import sys

if len(sys.argv) == 1:
    print('network tavsattest "Unknown" "the tests\' network printer"')
    sys.exit(0)
host, port = os.environ["DEVICE_URI"][len("tavsattest://"):].rsplit(":", 1)
data = open(sys.argv[6], "rb").read() if len(sys.argv) > 6 else sys.stdin.buffer.read()
with socket.create_connection((host, int(port)), timeout=10) as s:
    s.sendall(data)
