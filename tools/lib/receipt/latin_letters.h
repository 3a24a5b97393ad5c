// Latin letters from U+00A0 to U+017F: their byte in CP850, CP860 and CP1252
// (0 where the code page lacks them) and their plain ASCII form. Made once
// from Python's codecs and unicodedata (NFKD); not to be edited by hand.
#pragma once

struct LatinLetter {
  unsigned char cp850, cp860, cp1252;
  const char* plain;
};

inline constexpr char32_t kLatinFirst = 0xA0;
inline constexpr LatinLetter kLatinLetters[] = {
    {0xFF, 0xFF, 0xA0, " "},  // U+00A0 no-break space
    {0xAD, 0xAD, 0xA1, "!"},  // U+00A1 inverted exclamation mark
    {0xBD, 0x9B, 0xA2, "c"},  // U+00A2 cent sign
    {0x9C, 0x9C, 0xA3, "L"},  // U+00A3 pound sign
    {0xCF, 0x00, 0xA4, " "},  // U+00A4 currency sign
    {0xBE, 0x00, 0xA5, "Y"},  // U+00A5 yen sign
    {0xDD, 0x00, 0xA6, " "},  // U+00A6 broken bar
    {0xF5, 0x00, 0xA7, "S"},  // U+00A7 section sign
    {0xF9, 0x00, 0xA8, " "},  // U+00A8 diaeresis
    {0xB8, 0x00, 0xA9, "(C)"},  // U+00A9 copyright sign
    {0xA6, 0xA6, 0xAA, "a"},  // U+00AA feminine ordinal indicator
    {0xAE, 0xAE, 0xAB, "<<"},  // U+00AB left-pointing double angle quotation mark
    {0xAA, 0xAA, 0xAC, " "},  // U+00AC not sign
    {0xF0, 0x00, 0xAD, "-"},  // U+00AD soft hyphen
    {0xA9, 0x00, 0xAE, "(R)"},  // U+00AE registered sign
    {0xEE, 0x00, 0xAF, " "},  // U+00AF macron
    {0xF8, 0xF8, 0xB0, "o"},  // U+00B0 degree sign
    {0xF1, 0xF1, 0xB1, "+-"},  // U+00B1 plus-minus sign
    {0xFD, 0xFD, 0xB2, "2"},  // U+00B2 superscript two
    {0xFC, 0x00, 0xB3, "3"},  // U+00B3 superscript three
    {0xEF, 0x00, 0xB4, " "},  // U+00B4 acute accent
    {0xE6, 0xE6, 0xB5, " "},  // U+00B5 micro sign
    {0xF4, 0x00, 0xB6, " "},  // U+00B6 pilcrow sign
    {0xFA, 0xFA, 0xB7, "."},  // U+00B7 middle dot
    {0xF7, 0x00, 0xB8, " "},  // U+00B8 cedilla
    {0xFB, 0x00, 0xB9, "1"},  // U+00B9 superscript one
    {0xA7, 0xA7, 0xBA, "o"},  // U+00BA masculine ordinal indicator
    {0xAF, 0xAF, 0xBB, ">>"},  // U+00BB right-pointing double angle quotation mark
    {0xAC, 0xAC, 0xBC, "14"},  // U+00BC vulgar fraction one quarter
    {0xAB, 0xAB, 0xBD, "12"},  // U+00BD vulgar fraction one half
    {0xF3, 0x00, 0xBE, "34"},  // U+00BE vulgar fraction three quarters
    {0xA8, 0xA8, 0xBF, "?"},  // U+00BF inverted question mark
    {0xB7, 0x91, 0xC0, "A"},  // U+00C0 latin capital letter a with grave
    {0xB5, 0x86, 0xC1, "A"},  // U+00C1 latin capital letter a with acute
    {0xB6, 0x8F, 0xC2, "A"},  // U+00C2 latin capital letter a with circumflex
    {0xC7, 0x8E, 0xC3, "A"},  // U+00C3 latin capital letter a with tilde
    {0x8E, 0x00, 0xC4, "A"},  // U+00C4 latin capital letter a with diaeresis
    {0x8F, 0x00, 0xC5, "A"},  // U+00C5 latin capital letter a with ring above
    {0x92, 0x00, 0xC6, "AE"},  // U+00C6 latin capital letter ae
    {0x80, 0x80, 0xC7, "C"},  // U+00C7 latin capital letter c with cedilla
    {0xD4, 0x92, 0xC8, "E"},  // U+00C8 latin capital letter e with grave
    {0x90, 0x90, 0xC9, "E"},  // U+00C9 latin capital letter e with acute
    {0xD2, 0x89, 0xCA, "E"},  // U+00CA latin capital letter e with circumflex
    {0xD3, 0x00, 0xCB, "E"},  // U+00CB latin capital letter e with diaeresis
    {0xDE, 0x98, 0xCC, "I"},  // U+00CC latin capital letter i with grave
    {0xD6, 0x8B, 0xCD, "I"},  // U+00CD latin capital letter i with acute
    {0xD7, 0x00, 0xCE, "I"},  // U+00CE latin capital letter i with circumflex
    {0xD8, 0x00, 0xCF, "I"},  // U+00CF latin capital letter i with diaeresis
    {0xD1, 0x00, 0xD0, "D"},  // U+00D0 latin capital letter eth
    {0xA5, 0xA5, 0xD1, "N"},  // U+00D1 latin capital letter n with tilde
    {0xE3, 0xA9, 0xD2, "O"},  // U+00D2 latin capital letter o with grave
    {0xE0, 0x9F, 0xD3, "O"},  // U+00D3 latin capital letter o with acute
    {0xE2, 0x8C, 0xD4, "O"},  // U+00D4 latin capital letter o with circumflex
    {0xE5, 0x99, 0xD5, "O"},  // U+00D5 latin capital letter o with tilde
    {0x99, 0x00, 0xD6, "O"},  // U+00D6 latin capital letter o with diaeresis
    {0x9E, 0x00, 0xD7, "x"},  // U+00D7 multiplication sign
    {0x9D, 0x00, 0xD8, "O"},  // U+00D8 latin capital letter o with stroke
    {0xEB, 0x9D, 0xD9, "U"},  // U+00D9 latin capital letter u with grave
    {0xE9, 0x96, 0xDA, "U"},  // U+00DA latin capital letter u with acute
    {0xEA, 0x00, 0xDB, "U"},  // U+00DB latin capital letter u with circumflex
    {0x9A, 0x9A, 0xDC, "U"},  // U+00DC latin capital letter u with diaeresis
    {0xED, 0x00, 0xDD, "Y"},  // U+00DD latin capital letter y with acute
    {0xE8, 0x00, 0xDE, "Th"},  // U+00DE latin capital letter thorn
    {0xE1, 0xE1, 0xDF, "ss"},  // U+00DF latin small letter sharp s
    {0x85, 0x85, 0xE0, "a"},  // U+00E0 latin small letter a with grave
    {0xA0, 0xA0, 0xE1, "a"},  // U+00E1 latin small letter a with acute
    {0x83, 0x83, 0xE2, "a"},  // U+00E2 latin small letter a with circumflex
    {0xC6, 0x84, 0xE3, "a"},  // U+00E3 latin small letter a with tilde
    {0x84, 0x00, 0xE4, "a"},  // U+00E4 latin small letter a with diaeresis
    {0x86, 0x00, 0xE5, "a"},  // U+00E5 latin small letter a with ring above
    {0x91, 0x00, 0xE6, "ae"},  // U+00E6 latin small letter ae
    {0x87, 0x87, 0xE7, "c"},  // U+00E7 latin small letter c with cedilla
    {0x8A, 0x8A, 0xE8, "e"},  // U+00E8 latin small letter e with grave
    {0x82, 0x82, 0xE9, "e"},  // U+00E9 latin small letter e with acute
    {0x88, 0x88, 0xEA, "e"},  // U+00EA latin small letter e with circumflex
    {0x89, 0x00, 0xEB, "e"},  // U+00EB latin small letter e with diaeresis
    {0x8D, 0x8D, 0xEC, "i"},  // U+00EC latin small letter i with grave
    {0xA1, 0xA1, 0xED, "i"},  // U+00ED latin small letter i with acute
    {0x8C, 0x00, 0xEE, "i"},  // U+00EE latin small letter i with circumflex
    {0x8B, 0x00, 0xEF, "i"},  // U+00EF latin small letter i with diaeresis
    {0xD0, 0x00, 0xF0, "d"},  // U+00F0 latin small letter eth
    {0xA4, 0xA4, 0xF1, "n"},  // U+00F1 latin small letter n with tilde
    {0x95, 0x95, 0xF2, "o"},  // U+00F2 latin small letter o with grave
    {0xA2, 0xA2, 0xF3, "o"},  // U+00F3 latin small letter o with acute
    {0x93, 0x93, 0xF4, "o"},  // U+00F4 latin small letter o with circumflex
    {0xE4, 0x94, 0xF5, "o"},  // U+00F5 latin small letter o with tilde
    {0x94, 0x00, 0xF6, "o"},  // U+00F6 latin small letter o with diaeresis
    {0xF6, 0xF6, 0xF7, "/"},  // U+00F7 division sign
    {0x9B, 0x00, 0xF8, "o"},  // U+00F8 latin small letter o with stroke
    {0x97, 0x97, 0xF9, "u"},  // U+00F9 latin small letter u with grave
    {0xA3, 0xA3, 0xFA, "u"},  // U+00FA latin small letter u with acute
    {0x96, 0x00, 0xFB, "u"},  // U+00FB latin small letter u with circumflex
    {0x81, 0x81, 0xFC, "u"},  // U+00FC latin small letter u with diaeresis
    {0xEC, 0x00, 0xFD, "y"},  // U+00FD latin small letter y with acute
    {0xE7, 0x00, 0xFE, "th"},  // U+00FE latin small letter thorn
    {0x98, 0x00, 0xFF, "y"},  // U+00FF latin small letter y with diaeresis
    {0x00, 0x00, 0x00, "A"},  // U+0100 latin capital letter a with macron
    {0x00, 0x00, 0x00, "a"},  // U+0101 latin small letter a with macron
    {0x00, 0x00, 0x00, "A"},  // U+0102 latin capital letter a with breve
    {0x00, 0x00, 0x00, "a"},  // U+0103 latin small letter a with breve
    {0x00, 0x00, 0x00, "A"},  // U+0104 latin capital letter a with ogonek
    {0x00, 0x00, 0x00, "a"},  // U+0105 latin small letter a with ogonek
    {0x00, 0x00, 0x00, "C"},  // U+0106 latin capital letter c with acute
    {0x00, 0x00, 0x00, "c"},  // U+0107 latin small letter c with acute
    {0x00, 0x00, 0x00, "C"},  // U+0108 latin capital letter c with circumflex
    {0x00, 0x00, 0x00, "c"},  // U+0109 latin small letter c with circumflex
    {0x00, 0x00, 0x00, "C"},  // U+010A latin capital letter c with dot above
    {0x00, 0x00, 0x00, "c"},  // U+010B latin small letter c with dot above
    {0x00, 0x00, 0x00, "C"},  // U+010C latin capital letter c with caron
    {0x00, 0x00, 0x00, "c"},  // U+010D latin small letter c with caron
    {0x00, 0x00, 0x00, "D"},  // U+010E latin capital letter d with caron
    {0x00, 0x00, 0x00, "d"},  // U+010F latin small letter d with caron
    {0x00, 0x00, 0x00, "D"},  // U+0110 latin capital letter d with stroke
    {0x00, 0x00, 0x00, "d"},  // U+0111 latin small letter d with stroke
    {0x00, 0x00, 0x00, "E"},  // U+0112 latin capital letter e with macron
    {0x00, 0x00, 0x00, "e"},  // U+0113 latin small letter e with macron
    {0x00, 0x00, 0x00, "E"},  // U+0114 latin capital letter e with breve
    {0x00, 0x00, 0x00, "e"},  // U+0115 latin small letter e with breve
    {0x00, 0x00, 0x00, "E"},  // U+0116 latin capital letter e with dot above
    {0x00, 0x00, 0x00, "e"},  // U+0117 latin small letter e with dot above
    {0x00, 0x00, 0x00, "E"},  // U+0118 latin capital letter e with ogonek
    {0x00, 0x00, 0x00, "e"},  // U+0119 latin small letter e with ogonek
    {0x00, 0x00, 0x00, "E"},  // U+011A latin capital letter e with caron
    {0x00, 0x00, 0x00, "e"},  // U+011B latin small letter e with caron
    {0x00, 0x00, 0x00, "G"},  // U+011C latin capital letter g with circumflex
    {0x00, 0x00, 0x00, "g"},  // U+011D latin small letter g with circumflex
    {0x00, 0x00, 0x00, "G"},  // U+011E latin capital letter g with breve
    {0x00, 0x00, 0x00, "g"},  // U+011F latin small letter g with breve
    {0x00, 0x00, 0x00, "G"},  // U+0120 latin capital letter g with dot above
    {0x00, 0x00, 0x00, "g"},  // U+0121 latin small letter g with dot above
    {0x00, 0x00, 0x00, "G"},  // U+0122 latin capital letter g with cedilla
    {0x00, 0x00, 0x00, "g"},  // U+0123 latin small letter g with cedilla
    {0x00, 0x00, 0x00, "H"},  // U+0124 latin capital letter h with circumflex
    {0x00, 0x00, 0x00, "h"},  // U+0125 latin small letter h with circumflex
    {0x00, 0x00, 0x00, "H"},  // U+0126 latin capital letter h with stroke
    {0x00, 0x00, 0x00, "h"},  // U+0127 latin small letter h with stroke
    {0x00, 0x00, 0x00, "I"},  // U+0128 latin capital letter i with tilde
    {0x00, 0x00, 0x00, "i"},  // U+0129 latin small letter i with tilde
    {0x00, 0x00, 0x00, "I"},  // U+012A latin capital letter i with macron
    {0x00, 0x00, 0x00, "i"},  // U+012B latin small letter i with macron
    {0x00, 0x00, 0x00, "I"},  // U+012C latin capital letter i with breve
    {0x00, 0x00, 0x00, "i"},  // U+012D latin small letter i with breve
    {0x00, 0x00, 0x00, "I"},  // U+012E latin capital letter i with ogonek
    {0x00, 0x00, 0x00, "i"},  // U+012F latin small letter i with ogonek
    {0x00, 0x00, 0x00, "I"},  // U+0130 latin capital letter i with dot above
    {0xD5, 0x00, 0x00, "i"},  // U+0131 latin small letter dotless i
    {0x00, 0x00, 0x00, "IJ"},  // U+0132 latin capital ligature ij
    {0x00, 0x00, 0x00, "ij"},  // U+0133 latin small ligature ij
    {0x00, 0x00, 0x00, "J"},  // U+0134 latin capital letter j with circumflex
    {0x00, 0x00, 0x00, "j"},  // U+0135 latin small letter j with circumflex
    {0x00, 0x00, 0x00, "K"},  // U+0136 latin capital letter k with cedilla
    {0x00, 0x00, 0x00, "k"},  // U+0137 latin small letter k with cedilla
    {0x00, 0x00, 0x00, "k"},  // U+0138 latin small letter kra
    {0x00, 0x00, 0x00, "L"},  // U+0139 latin capital letter l with acute
    {0x00, 0x00, 0x00, "l"},  // U+013A latin small letter l with acute
    {0x00, 0x00, 0x00, "L"},  // U+013B latin capital letter l with cedilla
    {0x00, 0x00, 0x00, "l"},  // U+013C latin small letter l with cedilla
    {0x00, 0x00, 0x00, "L"},  // U+013D latin capital letter l with caron
    {0x00, 0x00, 0x00, "l"},  // U+013E latin small letter l with caron
    {0x00, 0x00, 0x00, "L"},  // U+013F latin capital letter l with middle dot
    {0x00, 0x00, 0x00, "l"},  // U+0140 latin small letter l with middle dot
    {0x00, 0x00, 0x00, "L"},  // U+0141 latin capital letter l with stroke
    {0x00, 0x00, 0x00, "l"},  // U+0142 latin small letter l with stroke
    {0x00, 0x00, 0x00, "N"},  // U+0143 latin capital letter n with acute
    {0x00, 0x00, 0x00, "n"},  // U+0144 latin small letter n with acute
    {0x00, 0x00, 0x00, "N"},  // U+0145 latin capital letter n with cedilla
    {0x00, 0x00, 0x00, "n"},  // U+0146 latin small letter n with cedilla
    {0x00, 0x00, 0x00, "N"},  // U+0147 latin capital letter n with caron
    {0x00, 0x00, 0x00, "n"},  // U+0148 latin small letter n with caron
    {0x00, 0x00, 0x00, "n"},  // U+0149 latin small letter n preceded by apostrophe
    {0x00, 0x00, 0x00, "N"},  // U+014A latin capital letter eng
    {0x00, 0x00, 0x00, "n"},  // U+014B latin small letter eng
    {0x00, 0x00, 0x00, "O"},  // U+014C latin capital letter o with macron
    {0x00, 0x00, 0x00, "o"},  // U+014D latin small letter o with macron
    {0x00, 0x00, 0x00, "O"},  // U+014E latin capital letter o with breve
    {0x00, 0x00, 0x00, "o"},  // U+014F latin small letter o with breve
    {0x00, 0x00, 0x00, "O"},  // U+0150 latin capital letter o with double acute
    {0x00, 0x00, 0x00, "o"},  // U+0151 latin small letter o with double acute
    {0x00, 0x00, 0x8C, "OE"},  // U+0152 latin capital ligature oe
    {0x00, 0x00, 0x9C, "oe"},  // U+0153 latin small ligature oe
    {0x00, 0x00, 0x00, "R"},  // U+0154 latin capital letter r with acute
    {0x00, 0x00, 0x00, "r"},  // U+0155 latin small letter r with acute
    {0x00, 0x00, 0x00, "R"},  // U+0156 latin capital letter r with cedilla
    {0x00, 0x00, 0x00, "r"},  // U+0157 latin small letter r with cedilla
    {0x00, 0x00, 0x00, "R"},  // U+0158 latin capital letter r with caron
    {0x00, 0x00, 0x00, "r"},  // U+0159 latin small letter r with caron
    {0x00, 0x00, 0x00, "S"},  // U+015A latin capital letter s with acute
    {0x00, 0x00, 0x00, "s"},  // U+015B latin small letter s with acute
    {0x00, 0x00, 0x00, "S"},  // U+015C latin capital letter s with circumflex
    {0x00, 0x00, 0x00, "s"},  // U+015D latin small letter s with circumflex
    {0x00, 0x00, 0x00, "S"},  // U+015E latin capital letter s with cedilla
    {0x00, 0x00, 0x00, "s"},  // U+015F latin small letter s with cedilla
    {0x00, 0x00, 0x8A, "S"},  // U+0160 latin capital letter s with caron
    {0x00, 0x00, 0x9A, "s"},  // U+0161 latin small letter s with caron
    {0x00, 0x00, 0x00, "T"},  // U+0162 latin capital letter t with cedilla
    {0x00, 0x00, 0x00, "t"},  // U+0163 latin small letter t with cedilla
    {0x00, 0x00, 0x00, "T"},  // U+0164 latin capital letter t with caron
    {0x00, 0x00, 0x00, "t"},  // U+0165 latin small letter t with caron
    {0x00, 0x00, 0x00, "T"},  // U+0166 latin capital letter t with stroke
    {0x00, 0x00, 0x00, "t"},  // U+0167 latin small letter t with stroke
    {0x00, 0x00, 0x00, "U"},  // U+0168 latin capital letter u with tilde
    {0x00, 0x00, 0x00, "u"},  // U+0169 latin small letter u with tilde
    {0x00, 0x00, 0x00, "U"},  // U+016A latin capital letter u with macron
    {0x00, 0x00, 0x00, "u"},  // U+016B latin small letter u with macron
    {0x00, 0x00, 0x00, "U"},  // U+016C latin capital letter u with breve
    {0x00, 0x00, 0x00, "u"},  // U+016D latin small letter u with breve
    {0x00, 0x00, 0x00, "U"},  // U+016E latin capital letter u with ring above
    {0x00, 0x00, 0x00, "u"},  // U+016F latin small letter u with ring above
    {0x00, 0x00, 0x00, "U"},  // U+0170 latin capital letter u with double acute
    {0x00, 0x00, 0x00, "u"},  // U+0171 latin small letter u with double acute
    {0x00, 0x00, 0x00, "U"},  // U+0172 latin capital letter u with ogonek
    {0x00, 0x00, 0x00, "u"},  // U+0173 latin small letter u with ogonek
    {0x00, 0x00, 0x00, "W"},  // U+0174 latin capital letter w with circumflex
    {0x00, 0x00, 0x00, "w"},  // U+0175 latin small letter w with circumflex
    {0x00, 0x00, 0x00, "Y"},  // U+0176 latin capital letter y with circumflex
    {0x00, 0x00, 0x00, "y"},  // U+0177 latin small letter y with circumflex
    {0x00, 0x00, 0x9F, "Y"},  // U+0178 latin capital letter y with diaeresis
    {0x00, 0x00, 0x00, "Z"},  // U+0179 latin capital letter z with acute
    {0x00, 0x00, 0x00, "z"},  // U+017A latin small letter z with acute
    {0x00, 0x00, 0x00, "Z"},  // U+017B latin capital letter z with dot above
    {0x00, 0x00, 0x00, "z"},  // U+017C latin small letter z with dot above
    {0x00, 0x00, 0x8E, "Z"},  // U+017D latin capital letter z with caron
    {0x00, 0x00, 0x9E, "z"},  // U+017E latin small letter z with caron
    {0x00, 0x00, 0x00, "s"},  // U+017F latin small letter long s
};
