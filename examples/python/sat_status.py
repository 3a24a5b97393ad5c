#!/usr/bin/env python3
"""Is the SAT device there? ConsultarSAT, then ConsultarStatusOperacional when
an activation code is given: python3 sat_status.py SESSION [CODE]."""
import sys

import tavsat


def main():
    session = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    lib = tavsat.load()
    print("library:", tavsat.reply(lib.VersaoDllTavSAT()))
    raw = lib.ConsultarSAT(session)
    if raw.startswith(b"SAT Erro["):
        print("no device reply:", tavsat.reply(raw), file=sys.stderr)
        return 2
    f = tavsat.fields(raw)
    print("session", f[0], "code", f[1], "message", f[2])
    if len(sys.argv) > 2:
        status = tavsat.fields(lib.ConsultarStatusOperacional(session + 1, tavsat.text(sys.argv[2])))
        print("status code", status[1], "serial", status[5] if len(status) > 5 else "")
    return 0


if __name__ == "__main__":
    sys.exit(main())
