#!/usr/bin/env python3
"""The syntax of a udev rules file, where udevadm cannot verify it, and what
the SAT device's rule must do: check_udev_rules.py FILE."""
import re
import sys

MATCH_KEYS = {"ACTION", "KERNEL", "SUBSYSTEM", "SUBSYSTEMS", "DRIVER", "DRIVERS", "ATTR", "ATTRS", "ENV", "TAG"}
ASSIGN_KEYS = {"GROUP", "OWNER", "MODE", "SYMLINK", "ENV", "TAG", "GOTO", "LABEL", "RUN", "NAME", "OPTIONS"}
PAIR = re.compile(r'^([A-Z_]+)(\{[^}]+\})?(==|!=|\+=|-=|:=|=)"([^"]*)"$')
# What the device's rule gives a SAT port: the till's users, ModemManager kept
# away, the stable name, for both markers of discovery.
REQUIRED = ['GROUP="dialout"', 'MODE="0660"', 'ENV{ID_MM_DEVICE_IGNORE}="1"', 'SYMLINK+="tavsat-sat0"',
            '"*TAVSAT*"', '"*SAT-K19*"', 'SUBSYSTEM!="tty"']


def check(text):
    problems, labels, gotos = [], set(), set()
    for n, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        for pair in (p.strip() for p in line.split(",")):
            m = PAIR.match(pair)
            if not m:
                problems.append(f"line {n}: not KEY op \"value\": {pair}")
                continue
            key, _, op, value = m.groups()
            matching = op in ("==", "!=")
            if matching and key not in MATCH_KEYS:
                problems.append(f"line {n}: {key} cannot be matched")
            if not matching and key not in ASSIGN_KEYS:
                problems.append(f"line {n}: {key} cannot be assigned")
            if key == "MODE" and not re.fullmatch(r"0[0-7]{3}", value):
                problems.append(f"line {n}: MODE {value} is not octal")
            if key == "LABEL":
                labels.add(value)
            if key == "GOTO":
                gotos.add(value)
    problems += [f"GOTO {g} has no LABEL" for g in sorted(gotos - labels)]
    problems += [f"the rule lacks {r}" for r in REQUIRED if r not in text]
    return problems


if __name__ == "__main__":
    found = check(open(sys.argv[1], encoding="utf-8").read())
    for p in found:
        print(p)
    sys.exit(1 if found else 0)
