#!/usr/bin/env python3
"""A manual page from the project's Markdown, so that one text serves both.

markdown_man.py IN.md OUT NAME SECTION VERSION [HEADER]. It reads the
Markdown the project writes: "#" title, "##" and "###" headings, paragraphs,
tables (each row a paragraph under its first cell) and `code`. With HEADER,
the C header's prototypes are the page's SYNOPSIS.
"""
import os
import re
import sys
import time


def escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    # `code` in bold; **strong** in bold too.
    text = re.sub(r"`([^`]*)`", r"\\fB\1\\fR", text)
    text = re.sub(r"\*\*([^*]*)\*\*", r"\\fB\1\\fR", text)
    return "\\&" + text if text[:1] in (".", "'") else text


def cells(row):
    return [c.strip() for c in row.strip().strip("|").split("|")]


def convert(lines):
    out, paragraph, header = [], [], None

    def flush():
        if paragraph:
            out.extend([".PP", escape(" ".join(paragraph))])
            paragraph.clear()

    title = ""
    for line in lines:
        if line.startswith("# "):
            title = line[2:].strip()
            continue
        if line.startswith("## ") or line.startswith("### "):
            flush()
            level, text = line.split(" ", 1)
            out.append('.%s "%s"' % ("SH" if level == "##" else "SS", escape(text.strip().upper() if level == "##" else text.strip())))
            header = None
            continue
        if line.startswith("|"):
            flush()
            row = cells(line)
            if header is None:
                header = row
            elif not all(set(c) <= set("-:") for c in row):
                term = row[0] + (" " + row[1] if header[0] == "field" and row[1] else "")
                first = 2 if header[0] == "field" else 1
                out.extend([".TP", "\\fB%s\\fR" % escape(term)])
                # The cells after the first one are named by their column ("what to do: ...").
                for i, c in enumerate(row[first:]):
                    if c:
                        out.extend([".br", escape(header[first + i] + ": " + c)] if i else [escape(c)])
            continue
        header = None
        if not line.strip():
            flush()
        else:
            paragraph.append(line.strip())
    flush()
    return title, out


def synopsis(header):
    """The header's functions, as a C program declares them, and how it links."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    prototypes = re.findall(r"TAVSAT_API\s+(char\*)\s+TAVSAT_CALL\s+(\w+\([^)]*\));", text)
    out = [".SH SYNOPSIS", ".nf", "\\fB#include <%s>\\fR" % os.path.basename(header), ""]
    out += [escape("%s %s;" % (kind, " ".join(proto.split()))) for kind, proto in prototypes]
    out += [".fi", ".PP", escape("Link with -ltavsat (pkg-config --cflags --libs tavsat).")]
    return out


def main():
    source, target, name, section, version = sys.argv[1:6]
    with open(source, encoding="utf-8") as f:
        title, body = convert(f.read().splitlines())
    summary = title.split(":", 1)[1].strip() if ":" in title else title
    date = time.strftime("%Y-%m-%d", time.gmtime(int(os.environ.get("SOURCE_DATE_EPOCH", time.time()))))
    page = ['.\\" -*- coding: UTF-8 -*-',
            '.TH "%s" %s "%s" "tavsat %s" "Library Functions Manual"' % (name.upper(), section, date, version),
            ".SH NAME", "%s \\- %s" % (escape(name), escape(summary))]
    if len(sys.argv) > 6:
        page += synopsis(sys.argv[6])
    page += [".SH DESCRIPTION"] + body
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
