#!/usr/bin/env python3
"""Writes the compiled-in source tables of code pages 932, 936 and 949.

Reads every mapping twice, from two independent copies of the published
Windows tables on a Debian system:
  - glibc's charmaps WINDOWS-31J, GBK and CP949 (/usr/share/i18n/charmaps/*.gz),
  - python3's standard codecs 'cp932', 'cp936' and 'cp949',
refuses to go on if the two disagree on any code that a table uses, cuts each
table down to the part that cpgen serves (with the few amendments listed in
README.md), checks every count and pinned row that the tables must have, and
writes one C++ initializer fragment per table into this folder.

Standard library only. Run from anywhere:
    python3 codepages/data/generate_source_tables.py          # rewrite the files
    python3 codepages/data/generate_source_tables.py --check  # compare, write nothing
Any failed check raises and nothing is written. --check exits with status 1
when a checked-in file differs from what the sources give.
"""

import codecs
import gzip
import os
import re
import sys
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
CHARMAP_DIR = "/usr/share/i18n/charmaps"
SCRIPT = "codepages/data/generate_source_tables.py"

if not __debug__:
    # Every check below is an assert; python3 -O would skip them all.
    raise SystemExit(f"{SCRIPT}: run without -O")

# --------------------------------------------------------------------------
# Reading the two sources


_CHARMAP_LINE = re.compile(
    r"^(?:%IRREVERSIBLE%)?<U([0-9A-Fa-f]{4,8})>\s+((?:/x[0-9A-Fa-f]{2})+)(?:\s|$)")


def read_charmap(name):
    """Code -> Unicode of one gzipped glibc charmap.

    Lines marked %IRREVERSIBLE% are real code-to-Unicode mappings whose
    Unicode value also has another code, so they are kept. Lines that are
    commented out ("% <U...>") and the WIDTH section are not mappings.
    """
    path = os.path.join(CHARMAP_DIR, name + ".gz")
    table = {}
    in_map = False
    with gzip.open(path, "rt", encoding="ascii") as f:
        for line in f:
            if line.startswith("CHARMAP"):
                in_map = True
                continue
            if line.startswith("END CHARMAP"):
                break
            if not in_map:
                continue
            m = _CHARMAP_LINE.match(line)
            if not m:
                if line.startswith("<U"):
                    raise ValueError(f"{name}: unreadable mapping line {line!r}")
                continue
            unicode = int(m.group(1), 16)
            raw = bytes(int(x, 16) for x in m.group(2).split("/x")[1:])
            if len(raw) > 2:
                raise ValueError(f"{name}: code longer than two bytes {line!r}")
            code = int.from_bytes(raw, "big")
            if (len(raw), code) in table:
                raise ValueError(f"{name}: code {raw.hex()} listed twice")
            table[(len(raw), code)] = unicode
    if not table:
        raise ValueError(f"{name}: no mappings read from {path}")
    return table


def read_codec(name):
    """Code -> Unicode of one python3 codec, by decoding every 1- and 2-byte code.

    A two-byte sequence counts only when it decodes to exactly one character
    and its lead byte alone is not a character (otherwise it is two codes).
    """
    decoder = codecs.lookup(name)
    table = {}
    single = set()
    for byte in range(256):
        try:
            text = decoder.decode(bytes([byte]), "strict")[0]
        except UnicodeDecodeError:
            continue
        if len(text) == 1:
            table[(1, byte)] = ord(text)
            single.add(byte)
    for lead in range(0x80, 0x100):
        if lead in single:
            continue
        for trail in range(256):
            try:
                text = decoder.decode(bytes([lead, trail]), "strict")[0]
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                table[(2, lead * 256 + trail)] = ord(text)
    return table


def describe(key):
    length, code = key
    return f"0x{code:02X}" if length == 1 else f"0x{code:04X}"


def compare_sources(charmap, codec):
    """Every code on which the sources differ, as (key, printable note)."""
    notes = []
    for key in sorted(set(charmap) | set(codec)):
        a, b = charmap.get(key), codec.get(key)
        if a != b:
            notes.append((key, f"{describe(key)}: charmap "
                          f"{'none' if a is None else f'U+{a:04X}'}, codec "
                          f"{'none' if b is None else f'U+{b:04X}'}"))
    return notes


def agreed_mapping(label, charmap_name, codec_name, used):
    """Code -> Unicode over the codes in `used` (keys (length, code)).

    Both sources must agree on every code for which `used(key)` holds:
    same Unicode value, or both without a mapping. Differences elsewhere are
    reported on standard error and do not matter to the tables.
    """
    charmap = read_charmap(charmap_name)
    codec = read_codec(codec_name)
    fatal = []
    for key, note in compare_sources(charmap, codec):
        if used(key):
            fatal.append(note)
        else:
            print(f"{label}: sources differ outside the table: {note}", file=sys.stderr)
    if fatal:
        raise AssertionError(f"{label}: sources disagree on used codes:\n  " +
                             "\n  ".join(fatal))
    return {key: value for key, value in charmap.items() if used(key)}


# --------------------------------------------------------------------------
# Code page 932


# Single bytes that are neither characters nor lead bytes in the published
# table; python3's codec alone decodes them (to U+0080 and U+F8F0-U+F8F3).
CP932_UNDEFINED_SINGLE = {0x80, 0xA0, 0xFD, 0xFE, 0xFF}


def in_cp932_table(key):
    length, code = key
    if length == 1:
        return code not in CP932_UNDEFINED_SINGLE
    return not 0xF040 <= code <= 0xF9FC  # the user-defined area stays empty


def build_cp932():
    mapping = agreed_mapping("932", "WINDOWS-31J", "cp932", in_cp932_table)
    single = sorted((code, u) for (length, code), u in mapping.items() if length == 1)
    double = sorted((code, u) for (length, code), u in mapping.items() if length == 2)

    # Single bytes: ASCII unchanged (0x5C and 0x7E included), then halfwidth katakana.
    expected_single = [(b, b) for b in range(0x80)] + \
                      [(b, 0xFF61 + b - 0xA1) for b in range(0xA1, 0xE0)]
    assert single == expected_single, "932 single-byte table is not ASCII plus katakana"
    assert len(single) == 191

    assert len(double) == 7724, len(double)
    assert double[0][0] == 0x8140 and double[-1][0] == 0xFC4B
    leads = sorted({code >> 8 for code, _ in double})
    assert leads == [0x81, 0x82, 0x83, 0x84, 0x87] + list(range(0x88, 0xA0)) + \
        list(range(0xE0, 0xEB)) + [0xED, 0xEE, 0xFA, 0xFB, 0xFC], [hex(x) for x in leads]
    assert all(0x40 <= (code & 0xFF) <= 0xFC for code, _ in double)
    assert min(c for c, _ in double if c >> 8 == 0x87) == 0x8740
    assert max(c for c, _ in double if c >> 8 == 0x87) == 0x879C
    assert min(c for c, _ in double if c >> 8 == 0xED) == 0xED40
    assert max(c for c, _ in double if c >> 8 == 0xEE) == 0xEEFC
    assert min(c for c, _ in double if c >> 8 == 0xFA) == 0xFA40
    assert len(single) + len(double) == 7915

    pinned = {0x8140: 0x3000, 0x815C: 0x2015, 0x815F: 0xFF3C, 0x8160: 0xFF5E,
              0x8161: 0x2225, 0x817C: 0xFF0D, 0x8191: 0xFFE0, 0x81CA: 0xFFE2,
              0x8740: 0x2460, 0xED40: 0x7E8A, 0xFA40: 0x2170, 0xFC4B: 0x9ED1}
    as_dict = dict(double)
    for code, u in pinned.items():
        assert as_dict[code] == u, f"932 0x{code:04X} -> U+{as_dict[code]:04X}"

    check_cp932_duplicates(single, double)
    return single, double


def check_cp932_duplicates(single, double):
    """The shape of the characters with several codes, as inserting in table order sees it."""
    single_values = {u for _, u in single}
    assert all(u not in single_values for _, u in double), \
        "a double-byte code has the Unicode value of a single-byte one"
    codes_of = {}
    for code, u in double:
        codes_of.setdefault(u, []).append(code)
    replaced = sum(len(codes) - 1 for codes in codes_of.values())
    shared = [codes for codes in codes_of.values() if len(codes) > 1]
    assert len(shared) == 396, len(shared)
    assert replaced == 398, replaced
    assert len(single_values) + len(codes_of) == 7517
    groups = Counter(tuple(code >> 8 if code >> 8 not in range(0x81, 0x85) else 0x81
                           for code in codes) for codes in shared)
    assert groups == Counter({(0x81, 0x87): 8, (0x81, 0x87, 0xFA): 1, (0x81, 0xEE, 0xFA): 1,
                              (0x87, 0xFA): 13, (0xED, 0xFA): 160, (0xED, 0xFB): 28,
                              (0xEE, 0xFA): 13, (0xEE, 0xFB): 160, (0xEE, 0xFC): 12}), groups
    assert codes_of[0x2235] == [0x81E6, 0x879A, 0xFA5B]
    assert codes_of[0xFFE2] == [0x81CA, 0xEEF9, 0xFA54]
    assert codes_of[0x2252][-1] == 0x8790 and 0x81E0 in codes_of[0x2252]
    assert codes_of[0x2170] == [0xEEEF, 0xFA40]
    assert codes_of[0x7E8A] == [0xED40, 0xFA5C]


# --------------------------------------------------------------------------
# Code page 936

# Vertical presentation forms that the table leaves out.
CP936_DROPPED = set(range(0xA6E0, 0xA6EC)) | set(range(0xA6EE, 0xA6F3)) | {0xA6F4, 0xA6F5}
# Codes whose character the table changes from the published one.
CP936_AMENDED = {0xA1AA: (0x2014, 0x2015), 0xA1AC: (0x2016, 0x2225)}


def in_cp936_region(key):
    length, code = key
    return length == 2 and 0xA1 <= code >> 8 <= 0xF7 and code & 0xFF >= 0xA1


def build_cp936():
    mapping = agreed_mapping("936", "GBK", "cp936", in_cp936_region)
    assert len(CP936_DROPPED) == 19
    for code in CP936_DROPPED:
        assert (2, code) in mapping, f"936 0x{code:04X} expected in the published table"
    entries = []
    for (_, code), u in sorted(mapping.items()):
        if code in CP936_DROPPED:
            continue
        if code in CP936_AMENDED:
            published, amended = CP936_AMENDED[code]
            assert u == published, f"936 0x{code:04X} published as U+{u:04X}"
            u = amended
        entries.append((code, u))

    assert len(entries) == 7459, len(entries)
    assert entries[0][0] == 0xA1A1 and entries[-1][0] == 0xF7FE
    as_dict = dict(entries)
    pinned = {0xA1A1: 0x3000, 0xB0A1: 0x554A, 0xF7FE: 0x9F44, 0xA1A4: 0x00B7,
              0xA8BB: 0x0251, 0xA8BD: 0x0144, 0xA8BE: 0x0148, 0xA8C0: 0x0261,
              0xA1AA: 0x2015, 0xA1AC: 0x2225, 0xA1CE: 0x2225}
    pinned.update({0xA2A1 + i: 0x2170 + i for i in range(10)})
    for code, u in pinned.items():
        assert as_dict[code] == u, f"936 0x{code:04X} -> U+{as_dict[code]:04X}"
    counts = Counter(u for _, u in entries)
    assert [u for u, n in counts.items() if n > 1] == [0x2225]
    assert len(counts) == 7458
    assert 0x2016 not in counts and 0xFE35 not in counts
    return entries


# --------------------------------------------------------------------------
# Code page 949

EXTENSION_TRAILS_LOW = list(range(0x41, 0x5B)) + list(range(0x61, 0x7B))


def extension_codes():
    """All 8822 extension Hangul codes, ascending."""
    codes = []
    for lead in range(0x81, 0xC7):
        top = 0xFF if lead <= 0xA0 else 0xA1
        for trail in EXTENSION_TRAILS_LOW + list(range(0x81, top)):
            code = lead * 256 + trail
            if code <= 0xC652:
                codes.append(code)
    return codes


def in_ksx1001_part(code):
    return 0xA1 <= code >> 8 <= 0xC8 and code & 0xFF >= 0xA1


# Extension codes on lead bytes 0x92 to 0xC6 that the selection takes, counted from 0x926A.
CP949_COUNTS = {
    0x92: 41, 0x93: 44, 0x94: 50, 0x95: 38, 0x96: 28, 0x97: 14, 0x98: 32, 0x99: 36,
    0x9A: 51, 0x9B: 46, 0x9C: 41, 0x9D: 49, 0x9E: 43, 0x9F: 53, 0xA0: 43, 0xA1: 17,
    0xA2: 21, 0xA3: 21, 0xA4: 13, 0xA5: 25, 0xA6: 20, 0xA7: 21, 0xA8: 24, 0xA9: 21,
    0xAA: 14, 0xAB: 18, 0xAC: 11, 0xAD: 17, 0xAE: 14, 0xAF: 19, 0xB0: 12, 0xB1: 16,
    0xB2: 18, 0xB3: 19, 0xB4: 13, 0xB5: 18, 0xB6: 13, 0xB7: 20, 0xB8: 15, 0xB9: 21,
    0xBA: 14, 0xBB: 14, 0xBC: 12, 0xBD: 15, 0xBE: 14, 0xBF: 18, 0xC0: 18, 0xC1: 16,
    0xC2: 16, 0xC3: 19, 0xC4: 20, 0xC5: 15, 0xC6: 4,
}
SELECTION_START = 0x926A   # every extension code below it is taken, and it is not
FIRST_EXTRA = [0xA046, 0xA04F, 0xA057, 0xA059]   # lead 0xA0 starts with exactly these
LAST_EXTRA = [0xC643, 0xC64A, 0xC64C, 0xC64F]    # lead 0xC6 ends with exactly these
ALSO_TAKEN = [0x9FFB]


def select_extension_codes(candidates):
    """The rule of README.md: pins first, the rest spread evenly over what is left.

    For each lead byte with count n, its candidates are its extension codes
    from 0x926A on. Forced in: the pinned codes. Forced out: 0x926A, the
    lead-0xA0 codes below 0xA059 that are not pinned, and the lead-0xC6 codes
    above 0xC643 that are not pinned. The r = n - (forced in) remaining codes
    come from the m free candidates at positions floor((2k + 1) * m / (2r)),
    k = 0 .. r-1: the middle of each of r equal slices of the free list.
    """
    forced_in = set(FIRST_EXTRA) | set(LAST_EXTRA) | set(ALSO_TAKEN)
    forced_out = {SELECTION_START}
    forced_out |= {c for c in candidates
                   if c >> 8 == 0xA0 and c < FIRST_EXTRA[-1] and c not in forced_in}
    forced_out |= {c for c in candidates
                   if c >> 8 == 0xC6 and c > LAST_EXTRA[0] and c not in forced_in}
    assert forced_in <= set(candidates) and forced_out <= set(candidates)
    selected = []
    for lead, count in CP949_COUNTS.items():
        own = [c for c in candidates if c >> 8 == lead]
        pins = [c for c in own if c in forced_in]
        free = [c for c in own if c not in forced_in and c not in forced_out]
        rest, m = count - len(pins), len(free)
        assert 0 <= rest <= m, (hex(lead), count, len(pins), m)
        picks = [free[(2 * k + 1) * m // (2 * rest)] for k in range(rest)]
        assert len(set(picks)) == rest
        selected.extend(sorted(pins + picks))
    return selected


def in_cp949_table(key):
    length, code = key
    return length == 2 and 0x81 <= code >> 8 <= 0xC8


def build_cp949():
    mapping = agreed_mapping("949", "CP949", "cp949", in_cp949_table)
    mapped = {code: u for (_, code), u in mapping.items()}

    ksx = {code: u for code, u in mapped.items() if in_ksx1001_part(code)}
    assert ksx[0xA2E6] == 0x20AC and ksx[0xA2E7] == 0x00AE
    del ksx[0xA2E6], ksx[0xA2E7]
    assert len(ksx) == 3336, len(ksx)
    assert sum(1 for u in ksx.values() if not 0xAC00 <= u <= 0xD7A3) == 986
    assert sorted(c for c, u in ksx.items() if 0xAC00 <= u <= 0xD7A3) == \
        [lead * 256 + t for lead in range(0xB0, 0xC9) for t in range(0xA1, 0xFF)]

    extension = extension_codes()
    assert len(extension) == 8822
    assert set(mapped) - set(ksx) - {0xA2E6, 0xA2E7} == set(extension), \
        "lead 0x81-0xC8 holds something besides the two parts"
    # The extension Hangul run through Unicode in code order.
    values = [mapped[c] for c in extension]
    assert values == sorted(values) and all(0xAC00 <= u <= 0xD7A3 for u in values)

    head = [c for c in extension if c < SELECTION_START]
    candidates = [c for c in extension if c >= SELECTION_START]
    assert len(head) == 3061 and len(candidates) == 5761
    assert mapped[head[0]] == 0xAC02 and mapped[head[-1]] == 0xBB5D
    assert mapped[SELECTION_START] == 0xBB5E
    selection = select_extension_codes(candidates)
    check_cp949_selection(selection)

    main = sorted([(c, mapped[c]) for c in head + selection] + list(ksx.items()))
    assert len(main) == 7642, len(main)
    assert main[0][0] == 0x8141 and main[-1][0] == 0xC8FE
    assert len({u for _, u in main}) == 7642, "a Unicode value occurs twice"
    as_dict = dict(main)
    pinned = {0x8141: 0xAC02, 0x9269: 0xBB5D, 0xA1A1: 0x3000, 0xA2E5: 0x2121,
              0xB0A1: 0xAC00, 0xC64F: 0xD7A0, 0xC8FE: 0xD79D}
    for code, u in pinned.items():
        assert as_dict[code] == u, f"949 0x{code:04X} -> U+{as_dict.get(code, 0):04X}"
    assert 0x926A not in as_dict and 0xA2E6 not in as_dict and 0x9FFB in as_dict

    extra = [(c, i) for i, c in enumerate(c for c in selection if c >> 8 >= 0xA0)]
    assert len(extra) == 679
    assert [c for c, _ in extra[:4]] == FIRST_EXTRA and [c for c, _ in extra[-4:]] == LAST_EXTRA
    assert [i for _, i in extra[-4:]] == [675, 676, 677, 678]
    assert 0x9FFB not in dict(extra)
    rising = [as_dict[c] for c, _ in extra]
    assert rising == sorted(rising) and rising[0] == 0xC7C2 and rising[-1] == 0xD7A0
    return main, extra


def check_cp949_selection(selection):
    assert len(selection) == 1245 == len(set(selection))
    assert selection == sorted(selection)
    per_lead = Counter(c >> 8 for c in selection)
    assert per_lead == Counter(CP949_COUNTS), per_lead
    assert sum(n for lead, n in per_lead.items() if lead <= 0x9F) == 566
    assert sum(n for lead, n in per_lead.items() if lead >= 0xA0) == 679
    assert SELECTION_START not in selection and 0x9FFB in selection


# --------------------------------------------------------------------------
# Writing


def table_text(what, rows):
    header = (f"// Generated by {SCRIPT} from glibc's charmaps and python3's codecs; "
              f"do not edit. {what}\n")
    return header + "".join(row + "\n" for row in rows)


def main(argv):
    check_only = argv[1:] == ["--check"]
    if argv[1:] and not check_only:
        raise SystemExit(f"usage: {argv[0]} [--check]")
    single, double = build_cp932()
    cp936 = build_cp936()
    cp949_main, cp949_extra = build_cp949()
    tables = [
        ("cp932_single.inc", "{unicode, byte} in byte order.",
         [f"{{0x{u:04X}, 0x{b:02X}}}," for b, u in single]),
        ("cp932_double.inc", "{unicode, lead, trail} in ascending (lead, trail).",
         [f"{{0x{u:04X}, 0x{c >> 8:02X}, 0x{c & 0xFF:02X}}}," for c, u in double]),
        ("cp936.inc", "{unicode, code} in ascending code.",
         [f"{{0x{u:04X}, 0x{c:04X}}}," for c, u in cp936]),
        ("cp949_main.inc", "{code, unicode} in ascending code.",
         [f"{{0x{c:04X}, 0x{u:04X}}}," for c, u in cp949_main]),
        ("cp949_extra.inc", "{code, index} in ascending code.",
         [f"{{0x{c:04X}, {i}}}," for c, i in cp949_extra]),
    ]
    stale = []
    for name, what, rows in tables:
        path = os.path.join(HERE, name)
        text = table_text(what, rows)
        if check_only:
            try:
                with open(path, encoding="ascii", newline="") as f:
                    if f.read() != text:
                        stale.append(name)
            except FileNotFoundError:
                stale.append(name)
            continue
        with open(path, "w", encoding="ascii", newline="\n") as f:
            f.write(text)
        print(f"{name}: {len(rows)} entries")
    if stale:
        print("differs from its sources: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
