#!/usr/bin/env python3
"""A tool's manual page from its own --help and --version, in UTF-8.

man_page.py OUT NAME SUMMARY COMMAND...: COMMAND is how to run the tool (a
cross build's under its emulator). The help's usage lines become the
synopsis, its first paragraph the description, and each "heading:" line a
section in which every option, subcommand or function is a paragraph of its
own. Its "Exit status:" paragraph becomes EXIT STATUS; the variables it
names, ENVIRONMENT; the files the tool reads and writes, FILES; the project's
other pages, SEE ALSO.
"""
import os
import re
import subprocess
import sys
import time

# "  --opt VALUE   what it does": a term, two blanks or more, its description.
TERM = re.compile(r"^( {2,})(\S(?:\S| (?! ))*)(?: {2,}(.*))?$")


def escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def run(command, flag):
    return subprocess.run(command + [flag], check=True, capture_output=True, text=True,
                          encoding="utf-8", env={"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"}).stdout


def synopsis_and_rest(lines):
    """The usage lines ("usage: ..." and those under it), then the rest."""
    usage = []
    while lines and (lines[0].startswith("usage: ") or (usage and lines[0].startswith("       "))):
        usage.append(lines.pop(0)[7:].strip())
    return usage, lines


def joined(lines):
    """An option whose description CLI11 put on the next line, on one line."""
    out = []
    for line in lines:
        if line.startswith(" " * 10) and out and TERM.match(out[-1]) and TERM.match(out[-1]).group(3) is None \
                and len(TERM.match(out[-1]).group(1)) == 2:
            out[-1] += "  " + line.strip()
        else:
            out.append(line)
    return out


def body(lines):
    lines = joined(lines)
    out = []
    plain = False  # the last line was one of a paragraph without indentation
    description = []
    while lines and lines[0].startswith("  "):
        description.append(lines.pop(0).strip())
    if description:
        out += [".SH DESCRIPTION", escape(" ".join(description))]
    for line in lines:
        if not line.strip():
            continue
        if not line.startswith(" ") and line.rstrip().endswith(":"):
            heading = line.rstrip()[:-1]
            out.append('.SH "%s"' % escape(heading.upper() if len(heading.split()) <= 3 else heading))
            plain = False
            continue
        if not line.startswith(" ") and plain:
            # A paragraph of the help that goes on in the next line.
            out[-1] += " " + escape(line.strip())
            continue
        plain = not line.startswith(" ")
        m = TERM.match(line.rstrip())
        if m and m.group(3) is not None:
            out += [".TP", "\\fB%s\\fR" % escape(m.group(2)), escape(m.group(3))]
        elif m and len(m.group(1)) > 4 and out and not out[-1].startswith("."):
            # A description that goes on under the one above it.
            out[-1] += " " + escape(line.strip())
        else:
            out += [".PP" if not line.startswith(" ") else ".IP", escape(line.strip())]
    return out


# What each variable the tools read is.
VARIABLES = {
    "TAVSAT_CODE": "the device's activation code, instead of --code (never on a command line others can read)",
    "TAVSAT_LIBRARY": "another maker's SAT library to call instead of this project's own (as --library)",
    "TAVSAT_PORTS_DIR": "the folder of the port names that the emulator publishes and the library finds "
                        "(default $XDG_RUNTIME_DIR/tavsat-ports-UID)",
    "TAVSAT_VAULT_DB": "the vault's PostgreSQL connection string, instead of --db",
}

# The files of each tool.
FILES = {
    "tavsat-cli": [("SAT.ini", "the library's settings, in the working folder; written from its template when missing"),
                   ("Log/", "the library's trace and protocol logs"),
                   ("DIR/manifest.csv, DIR/manifest.sha256", "an archive export's manifest and its hashes")],
    "tavsat-doctor": [("SAT.ini", "the settings it checks, in the working folder"),
                      ("Log/", "the logs whose errors it reads")],
    "tavsat-extrato": [("extrato-YYYYMMDD-HHMMSS.escpos", "a receipt the printer did not take, in --keep")],
    "tavsat-hub": [("SAT.ini", "the library's settings, in the working folder"),
                   ("STATE/sessions.txt", "the tills' session numbers, reserved before use"),
                   ("STATE/audit.log", "one line a call"),
                   ("STATE/cupons/", "the sale and cancellation replies it archives"),
                   ("STATE/print-queue/, STATE/receipts-kept/", "receipts waiting for the printer, and those it did not take"),
                   ("STATE/vault-queue/, STATE/vault-refused/", "coupons waiting for the vault, and those it refused")],
    "tavsat-vault": [],
}

PAGES = ["tavsat-cli(1)", "tavsat-doctor(1)", "tavsat-emu(1)", "tavsat-extrato(1)", "tavsat-hub(1)", "tavsat-vault(1)",
         "tavsat(3)"]


def exit_status(lines):
    """The help's "Exit status:" paragraph, taken out of the lines."""
    for i, line in enumerate(lines):
        at = line.lower().find("exit status:")
        if at < 0:
            continue
        text = [line[at + len("exit status:"):].strip()]
        j = i + 1
        while j < len(lines) and lines[j].strip() and not lines[j].rstrip().endswith(":") and lines[j][:1] != " ":
            text.append(lines[j].strip())
            j += 1
        before = line[:at].rstrip()
        lines[i:j] = [before] if before else []
        return " ".join(text)
    return ""


def closing(name, status, help_text):
    out = []
    if status:
        out += ['.SH "EXIT STATUS"', escape(status)]
    named = [v for v in VARIABLES if v in help_text]
    if named:
        out.append(".SH ENVIRONMENT")
        for v in named:
            out += [".TP", "\\fB%s\\fR" % escape(v), escape(VARIABLES[v])]
    if FILES.get(name):
        out.append(".SH FILES")
        for f, what in FILES[name]:
            out += [".TP", "\\fI%s\\fR" % escape(f), escape(what)]
    out += [".SH \"SEE ALSO\"", escape(", ".join(p for p in PAGES if not p.startswith(name + "(")))]
    return out


def main():
    out_path, name, summary, command = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    help_text = run(command, "--help")
    help_lines = help_text.splitlines()
    version = run(command, "--version").strip()
    usage, rest = synopsis_and_rest(help_lines)
    status = exit_status(rest)
    date = time.strftime("%Y-%m-%d", time.gmtime(int(os.environ.get("SOURCE_DATE_EPOCH", time.time()))))
    page = ['.\\" -*- coding: UTF-8 -*-',
            '.TH "%s" 1 "%s" "%s" "User Commands"' % (name.upper(), date, escape(version)),
            ".SH NAME", "%s \\- %s" % (escape(name), escape(summary)), ".SH SYNOPSIS"]
    for i, line in enumerate(usage):
        page += ([".br"] if i else []) + [escape(line)]
    page += body(rest) + closing(name, status, help_text)
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
