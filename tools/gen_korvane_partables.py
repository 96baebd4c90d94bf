#!/usr/bin/env python3
"""Generates dataaccess/yombaioSource/KorvaneParTablesData.cpp, the raw-data writer's
two built-in parameter tables (all spectra except PSD, and PSD spectra).

The input is tools/korvane_partables.txt: the acquisition software's description of
the tables, one paragraph per line, kept word for word. The script reads names,
types, class bits and defaults from those sentences only, so that the committed data
say exactly what the description says; any item it does not understand stops it.

Usage: tools/gen_korvane_partables.py [tools/korvane_partables.txt] \
           > dataaccess/yombaioSource/KorvaneParTablesData.cpp
The build does not run this script; its output is committed.
"""

import os
import re
import sys

# Class bits of the flags word.
SETUP, ACQU, PROC, PLOT, DISPL, CURD, OUTD, MISC = (1 << b for b in range(8))
CLASS_BY_NAME = {"$SETUP": SETUP, "$ACQU": ACQU, "$PROC": PROC, "$PLOT": PLOT,
                 "$DISPL": DISPL, "$CURD": CURD, "$OUTD": OUTD, "$MISC": MISC}

# Type letters and their codes (bits 16-19) and element sizes.
TYPE_CODE = {"i": 1, "f": 3, "d": 4, "e": 5, "b": 6, "t": 8}
ELEM_SIZE = {1: 4, 3: 4, 4: 8, 5: 4, 6: 4, 8: 1}
ARRAY_FLAG = 0x100000

NUMBER_WORDS = {"fifteen": 15, "twenty-three": 23}

ITEM = re.compile(r"^(\w+) ([ifdeb]|t\d+)(?:\[(\d+)\])?(?: \(also \"(\$\w+)\"\))?$")
RANGE_ITEM = re.compile(r"^([A-Za-z_]+)(\d+) to ([A-Za-z_]+)(\d+) (t\d+|[ifdeb])$")


class Rec:
    def __init__(self, name, type_text, count):
        self.name = name
        if type_text.startswith("t"):
            self.code = 8
            self.size = int(type_text[1:])
            self.array = True
        else:
            self.code = TYPE_CODE[type_text]
            self.array = count is not None
            self.size = ELEM_SIZE[self.code] * (int(count) if count else 1)
        self.classes = 0
        self.number = 0.0
        self.text = ""

    def copy(self):
        r = Rec.__new__(Rec)
        r.__dict__.update(self.__dict__)
        return r

    def flags(self):
        return self.classes | (self.code << 16) | (ARRAY_FLAG if self.array else 0)


def fail(msg):
    sys.exit("gen_korvane_partables: " + msg)


def split_list(text):
    return [p.strip() for p in re.split(r",\s+", text) if p.strip()]


def parse_items(text, classes):
    recs = {}
    for item in split_list(text):
        m = RANGE_ITEM.match(item)
        if m:
            base, first, base2, last, type_text = m.groups()
            if base != base2:
                fail("bad range " + item)
            for k in range(int(first), int(last) + 1):
                r = Rec(base + str(k), type_text, None)
                r.classes = classes
                recs[r.name] = r
            continue
        m = ITEM.match(item)
        if not m:
            fail("cannot read item '%s'" % item)
        name, type_text, count, extra = m.groups()
        r = Rec(name, type_text, count)
        r.classes = classes | (CLASS_BY_NAME[extra] if extra else 0)
        recs[name] = r
    return recs


def parse_extra_bits(sentence, recs):
    # "(A and B also carry the "$SETUP" bit.)" or "(A, B, ... and C also carry the "$DISPL" bit.)"
    m = re.match(r"^\((.*) also carry the \"(\$\w+)\" bit\.\)$", sentence)
    if not m:
        fail("cannot read '%s'" % sentence)
    names = re.split(r", | and ", m.group(1))
    for n in names:
        if n not in recs:
            fail("extra bit for unknown record " + n)
        recs[n].classes |= CLASS_BY_NAME[m.group(2)]


def parse_group(line, prefix, classes, recs):
    body = line[len(prefix):]
    parts = body.split(". (", 1)
    items = parts[0].rstrip(".")
    group = parse_items(items, classes)
    if len(parts) == 2:
        parse_extra_bits("(" + parts[1], group)
    for n in group:
        if n in recs:
            fail("duplicate record " + n)
    recs.update(group)
    return list(group)


def number(text):
    text = text.replace("\u2212", "-")
    return float(text)


def parse_defaults(line, recs):
    prefix = 'Defaults of the first table that are not 0, "no" or the empty text: '
    if not line.startswith(prefix):
        fail("defaults line expected")
    body = line[len(prefix):]
    numeric, texts = body.split(". Text defaults: ")
    numeric = re.sub(r" \((the single real nearest to [0-9.]+|single|single reals as the nearest "
                     r"single values)\)", "", numeric)
    for item in re.split(r", |; ", numeric):
        m = re.match(r"^(\w+) (\S+) and (\w+) (\S+) in all elements$", item)
        if m:
            pairs = [(m.group(1), m.group(2)), (m.group(3), m.group(4))]
        else:
            m = re.match(r"^(\w+) (\S+)(?: in all (\d+) elements)?$", item)
            if not m:
                fail("cannot read default '%s'" % item)
            if m.group(3) and recs[m.group(1)].size // ELEM_SIZE[recs[m.group(1)].code] != int(m.group(3)):
                fail("element count of " + m.group(1))
            pairs = [(m.group(1), m.group(2))]
        for name, value in pairs:
            r = recs.get(name)
            if r is None:
                fail("default for unknown record " + name)
            if value == "yes":
                if r.code != 6:
                    fail("yes for a non-boolean " + name)
                r.number = 1.0
            else:
                r.number = number(value)
    for item in split_list(texts.rstrip(".")):
        m = re.match(r'^(\w+) "([^"]*)"$', item)
        if m:
            name, text = m.groups()
        else:
            m = re.match(r'^(\w+) ([\w-]+) "(.)"$', item)
            if m:
                name, text = m.group(1), m.group(3) * NUMBER_WORDS[m.group(2)]
            else:
                m = re.match(r"^(\w+) ([\w-]+) characters of code (\d+)$", item)
                if not m:
                    fail("cannot read text default '%s'" % item)
                name, text = m.group(1), chr(int(m.group(3))) * NUMBER_WORDS[m.group(2)]
        r = recs.get(name)
        if r is None or r.code != 8:
            fail("text default for a non-text " + name)
        if len(text) > r.size - 1:
            fail("text default too long for " + name)
        r.text = text


def parse_first(lines):
    recs = {}
    groups = {}
    groups["acqu"] = parse_group(lines[0], "First table, records written to the acquisition file "
                                 "only (class bit 1): ", ACQU, recs)
    groups["both"] = parse_group(lines[1], "First table, records written to both files (class bits "
                                 "1 and 2): ", ACQU | PROC, recs)
    groups["proc"] = parse_group(lines[2], "First table, records written to the processing file "
                                 "only (class bit 2): ", PROC, recs)
    nofile_prefix = ('First table, records of no file (class "$CURD", TDoff also "$DISPL"; Zzzz no '
                     'class): ')
    groups["none"] = parse_group(lines[3], nofile_prefix, CURD, recs)
    recs["TDoff"].classes |= DISPL
    recs["Zzzz"].classes = 0
    parse_defaults(lines[4], recs)
    return recs, groups


def parse_second(line, first, groups):
    prefix = ("Second table (PSD). It holds these records of the first table, with the same types "
              "and defaults unless stated: ")
    if not line.startswith(prefix):
        fail("second table line expected")
    body = line[len(prefix):]
    m = re.match(r"^acquisition only: (.*); both files: (.*); processing only: (.*); no file: "
                 r"the same nine records as the first table\. It has no .*$", body)
    if not m:
        fail("cannot split the second table")
    acq_text, both_text, proc_text = m.groups()
    recs = {}

    def take(name, classes, note=None):
        if name in recs:
            fail("duplicate PSD record " + name)
        if name not in first:
            fail("PSD record %s is not in the first table" % name)
        r = first[name].copy()
        # Class bits beyond the file bits ($SETUP, $DISPL, $OUTD) travel with the record.
        r.classes = classes | (first[name].classes & ~(ACQU | PROC))
        if note:
            nm = re.match(r"^(t\d+|[ifdeb])$", note)
            if nm:
                t = Rec(name, note, None)
                r.code, r.size, r.array = t.code, t.size, t.array
                if r.code != 8:
                    r.text = ""
                if r.code == 8 and len(r.text) > r.size - 1:
                    fail("PSD text default too long for " + name)
            else:
                dm = re.match(r"^default (\S+)$", note)
                if not dm:
                    fail("cannot read note '%s'" % note)
                r.number = number(dm.group(1))
        recs[name] = r

    def take_list(text, classes):
        for item in split_list(text):
            pm = re.match(r"^plus (.*)$", item)
            if pm:
                item = pm.group(1)
            m = re.match(r"^(\w+)(?: \((.*)\))?$", item)
            if m:
                take(m.group(1), classes, m.group(2))
                continue
            m = ITEM.match(item)
            if not m:
                fail("cannot read PSD item '%s'" % item)
            name, type_text, count, extra = m.groups()
            if name in recs or name in first:
                fail("new PSD record %s already known" % name)
            r = Rec(name, type_text, count)
            r.classes = classes | (CLASS_BY_NAME[extra] if extra else 0)
            recs[name] = r

    take_list(acq_text, ACQU)
    bm = re.match(r'^the records of the first table\'s "both" list except (.*), plus (\w+)$', both_text)
    if not bm:
        fail("cannot read the PSD both list")
    excluded = set(re.split(r", | and ", bm.group(1)))
    for name in groups["both"]:
        if name not in excluded:
            take(name, ACQU | PROC)
    for name in excluded:
        if name not in groups["both"]:
            fail("excluded record %s is not in the both list" % name)
    take(bm.group(2), ACQU | PROC)
    take_list(proc_text, PROC)
    for name in groups["none"]:
        r = first[name].copy()
        recs[name] = r
    return recs


def block_length(recs):
    n = len(recs) + 1
    second = sum(24 + r.size for r in recs.values() if r.array)
    return 32 * n + second + 28


def c_string(text):
    out = []
    for ch in text:
        o = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 32 <= o < 127:
            out.append(ch)
        else:
            out.append("\\%03o" % o)
    return '"' + "".join(out) + '"'


def c_number(r):
    v = r.number
    if r.code == 3:
        return repr(v) + "f" if "." in repr(v) or "e" in repr(v) else repr(float(v)) + "f"
    return repr(float(v))


def emit_table(name, recs):
    lines = ["const SKorvaneParDef %s[] = {" % name]
    for key in sorted(recs, key=lambda s: s.encode("ascii")):
        r = recs[key]
        lines.append("    {%s, %d, 0x%06Xu, %s, %s}," % (c_string(r.name), r.size, r.flags(),
                                                          c_number(r), c_string(r.text)))
    lines.append("};")
    return "\n".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "korvane_partables.txt")
    with open(path, encoding="utf-8") as f:
        lines = [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]
    if len(lines) != 6:
        fail("six paragraphs expected, found %d" % len(lines))
    first, groups = parse_first(lines[:5])
    second = parse_second(lines[5], first, groups)
    out = sys.stdout
    out.write("// Generated by tools/gen_korvane_partables.py from tools/korvane_partables.txt;\n"
              "// do not edit. Records in ascending byte order of their names; the header record\n"
              "// and the end record are added when a table is built.\n"
              "// Fields: name, size in bytes, flags (class bits, type code << 16, array bit),\n"
              "// numeric default (every element of an array), text default.\n\n"
              "#include \"dataaccess/yombaioSource/KorvaneParTables.h\"\n\n"
              "namespace VEXA::SORV::YOMBA {\n\nnamespace {\n\n")
    out.write(emit_table("kStandard", first) + "\n\n")
    out.write(emit_table("kPsd", second) + "\n\n")
    out.write("} // namespace\n\n")
    out.write("// Counts with the header record: %d and %d; block lengths %d and %d bytes.\n"
              % (len(first) + 1, len(second) + 1, block_length(first), block_length(second)))
    out.write("std::span<const SKorvaneParDef> StandardParDefs() {\n    return kStandard;\n}\n\n"
              "std::span<const SKorvaneParDef> PsdParDefs() {\n    return kPsd;\n}\n\n"
              "} // namespace VEXA::SORV::YOMBA\n")


if __name__ == "__main__":
    main()
