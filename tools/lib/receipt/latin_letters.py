#!/usr/bin/env python3
"""Writes latin_letters.h: the Latin letters from U+00A0 to U+017F, their byte
in CP850, CP860 and CP1252 (0 where the code page lacks them) and their plain
ASCII form, from Python's codecs and unicodedata (NFKD).

    python3 tools/lib/receipt/latin_letters.py > tools/lib/receipt/latin_letters.h
"""
import unicodedata

FIRST, LAST = 0xA0, 0x17F

# Signs and letters whose NFKD form holds no ASCII: how a receipt spells them.
SPELLED = {
    0xA1: "!", 0xA2: "c", 0xA3: "L", 0xA5: "Y", 0xA7: "S", 0xA9: "(C)", 0xAB: "<<", 0xAD: "-", 0xAE: "(R)",
    0xB0: "o", 0xB1: "+-", 0xB7: ".", 0xBB: ">>", 0xBF: "?", 0xC6: "AE", 0xD0: "D", 0xD7: "x", 0xD8: "O",
    0xDE: "Th", 0xDF: "ss", 0xE6: "ae", 0xF0: "d", 0xF7: "/", 0xF8: "o", 0xFE: "th", 0x110: "D", 0x111: "d",
    0x126: "H", 0x127: "h", 0x131: "i", 0x138: "k", 0x141: "L", 0x142: "l", 0x14A: "N", 0x14B: "n", 0x152: "OE",
    0x153: "oe", 0x166: "T", 0x167: "t",
}


def byte_in(ch, codepage):
    try:
        return ch.encode(codepage)[0]
    except UnicodeEncodeError:
        return 0


def plain(code):
    if code in SPELLED:
        return SPELLED[code]
    ascii_form = "".join(c for c in unicodedata.normalize("NFKD", chr(code)) if " " <= c <= "~")
    return ascii_form if ascii_form.strip() else " "


def main():
    print("// Latin letters from U+00A0 to U+017F: their byte in CP850, CP860 and CP1252")
    print("// (0 where the code page lacks them) and their plain ASCII form. Made once")
    print("// from Python's codecs and unicodedata (NFKD); not to be edited by hand.")
    print("#pragma once")
    print()
    print("struct LatinLetter {")
    print("  unsigned char cp850, cp860, cp1252;")
    print("  const char* plain;")
    print("};")
    print()
    print("inline constexpr char32_t kLatinFirst = 0xA0;")
    print("inline constexpr LatinLetter kLatinLetters[] = {")
    for code in range(FIRST, LAST + 1):
        ch = chr(code)
        text = plain(code).replace("\\", "\\\\").replace('"', '\\"')
        print('    {0x%02X, 0x%02X, 0x%02X, "%s"},  // U+%04X %s' % (
            byte_in(ch, "cp850"), byte_in(ch, "cp860"), byte_in(ch, "cp1252"), text, code,
            unicodedata.name(ch).lower()))
    print("};")


main()
