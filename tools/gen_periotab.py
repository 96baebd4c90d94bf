#!/usr/bin/env python3
"""Generates toolbox/peaks/StdPerioTabData.cpp, the built-in periodic table.

The isotope masses and natural abundances are read as data from the isotope table
that Debian's python3-periodictable package ships (its mass.py holds the NIST
"Atomic Weights and Isotopic Compositions" compilation, version 2.2, as CSV text:
"Z-Sym-A,mass(unc),abundance%(unc),weight(unc)"). Only the figures are taken; the
package is not imported. Every element with a natural composition gets exactly its
isotopes that have one, abundance divided by 100 (done in decimal, so 99.9885 gives
0.999885 exactly as written). The rows below in SPECIAL (radioactive elements, D, T
and the provisional names) are ours and replace the source's. Where our own
reference values (ANCHORS) differ from the source, ours win and the script says so.

Usage: tools/gen_periotab.py [path/to/mass.py] > toolbox/peaks/StdPerioTabData.cpp
The build does not run this script; its output is committed.
"""

import re
import sys
from decimal import Decimal

DEFAULT_SOURCE = "/usr/lib/python3/dist-packages/periodictable/mass.py"

ORDER = ("H D T He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni "
         "Cu Zn Ga Ge As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs "
         "Ba La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb "
         "Bi Po At Rn Fr Ra Ac Th Pa U Np Pu Am Cm Bk Cf Es Fm Md No Lr Rf Db Sg Bh Hs Mt "
         "Uun Uuu Uub Uuq Uuh Uuo").split()

VALENCY = {
    0: "He Ne Ar Kr Xe Rn Rf Db Sg Bh Hs Mt Uun Uuu Uub Uuq Uuh Uuo",
    1: "H D T Li F Na Cl K Cu Br Rb Ag I Cs Au At Fr",
    2: "Be O Mg S Ca Mn Fe Co Ni Zn Se Sr Pd Cd Te Ba Sm Eu Yb Pt Hg Po Ra No",
    3: "B N Al P Sc Cr Ga As Y Ru Rh In La Pr Nd Pm Gd Tb Dy Ho Er Tm Lu Os Ir Tl Ac U Np "
       "Pu Am Cm Bk Cf Es Fm Md Lr",
    4: "C Si Ti Ge Zr Tc Sn Ce Hf Re Pb Th Pa",
    5: "V Nb Sb Ta Bi",
    6: "Mo W",
}

# Elements whose rows are fixed here: mass (abundance) in ascending mass order.
SPECIAL = {
    "D": "2.014101778 (1)",
    "T": "3.0160492675 (1)",
    "Th": "230.0331266 (0); 232.0380504 (1)",
    "U": "233.039628 (0); 234.0409456 (0.000055); 235.0439231 (0.0072); 236.0455619 (0); "
         "238.0507826 (0.992745)",
    "Tc": "96.906365 (0); 97.907216 (1); 98.9062546 (0)",
    "Pm": "144.912744 (1); 146.915134 (0)",
    "Po": "208.982416 (1); 209.982857 (0)",
    "At": "209.987131 (1); 210.987481 (0)",
    "Rn": "210.990585 (0); 220.0113841 (0); 222.0175705 (1)",
    "Fr": "223.0197307 (1)",
    "Ra": "223.018497 (0); 224.020202 (0); 226.0254026 (1); 228.0310641 (0)",
    "Ac": "227.027747 (1)",
    "Np": "237.0481673 (1); 239.0529314 (0)",
    "Pu": "238.0495534 (0); 239.0521565 (0); 240.0538075 (0); 241.0568453 (0); "
          "242.0587368 (0); 244.064198 (1)",
    "Am": "241.0568229 (0); 243.0613727 (1)",
    "Cm": "243.0613822 (0); 244.0627463 (0); 245.0654856 (0); 246.0672176 (0); "
          "247.070347 (1); 248.072342 (0)",
    "Bk": "247.070299 (1); 249.07498 (0)",
    "Cf": "249.074847 (0); 250.0764 (0); 251.07958 (1); 252.08162 (0)",
    "Es": "252.08297 (1)",
    "Fm": "257.095099 (1)",
    "Md": "256.09405 (0); 258.098425 (1)",
    "No": "259.10102 (1)",
    "Lr": "262.10969 (1)",
    "Rf": "261.10875 (1)",
    "Db": "262.11415 (1)",
    "Sg": "266.12193 (1)",
    "Bh": "264.12473 (1)",
    "Hs": "269.13411 (1)",
    "Mt": "268.13882 (1)",
    "Uun": "271.14608 (1)",
    "Uuu": "272.15348 (1)",
    "Uub": "277.0 (1)",
    "Uuq": "289.0 (1)",
    "Uuh": "289.0 (1)",
    "Uuo": "293.0 (1)",
}

# Isotope values of our own reference that the table must hold: (symbol, index) ->
# (mass, abundance); None keeps the source's figure.
ANCHORS = {
    ("H", 0): ("1.0078250321", "0.999885"),
    ("H", 1): ("2.014101778", "0.000115"),
    ("C", 0): ("12.0", "0.9893"),
    ("C", 1): ("13.0033548378", "0.0107"),
    ("Cl", 0): ("34.96885271", None),
    ("Sn", 0): ("111.904821", None),
    ("Sn", 7): ("119.9021966", None),
}

# Derived values of our own reference, checked after the table is built.
DERIVED = [
    ("C", "average", Decimal("12.0107359"), 9),
    ("Cl", "average", Decimal("35.45253819"), 10),
    ("Cl", "mono", Decimal("34.96885271"), 10),
    ("Sn", "mono", Decimal("111.904821"), 9),
    ("Sn", "mostprob", Decimal("119.9021966"), 10),
    ("Si", "abundance-sum", Decimal("1.000001"), 7),
]

TOTAL_ENTRIES = 117
TOTAL_ISOTOPES = 351


def clean_number(text):
    """'12.0000000(0)' -> '12.0', '2.0141017780(4)' -> '2.014101778', '3.1(2)#' -> '3.1'."""
    text = text.strip().rstrip("#")
    text = text.split("(")[0]
    if "." in text:
        text = text.rstrip("0")
        if text.endswith("."):
            text += "0"
    return text


def percent_to_fraction(text):
    value = Decimal(text) / Decimal(100)
    out = format(value.normalize(), "f")
    return out if "." in out or out == "0" else out + ".0"


def read_source(path):
    with open(path, encoding="iso-8859-15") as f:
        body = f.read()
    match = re.search(r'massdata = """\\\n(.*?)"""', body, re.S)
    if not match:
        sys.exit("no isotope table in " + path)
    by_symbol = {}
    for line in match.group(1).splitlines():
        if not line.strip():
            continue
        isotope, mass, abundance, _weight = line.split(",")
        _z, sym, a = isotope.split("-")
        if not abundance.strip():
            continue
        mass = clean_number(mass)
        abundance = percent_to_fraction(clean_number(abundance))
        by_symbol.setdefault(sym, []).append((int(a), mass, abundance))
    return by_symbol


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_SOURCE
    natural = read_source(source)
    valency = {sym: v for v, syms in VALENCY.items() for sym in syms.split()}
    assert len(ORDER) == TOTAL_ENTRIES and set(valency) == set(ORDER)

    table = []
    notes = []
    for sym in ORDER:
        if sym in SPECIAL:
            rows = []
            for item in SPECIAL[sym].split(";"):
                mass, abundance = item.split()
                rows.append([mass, abundance.strip("()")])
        elif sym in natural:
            rows = [[m, ab] for _a, m, ab in sorted(natural[sym], key=lambda r: Decimal(r[1]))]
        else:
            sys.exit("no composition for " + sym)
        for i, row in enumerate(rows):
            anchor = ANCHORS.get((sym, i))
            if not anchor:
                continue
            for k, want in enumerate(anchor):
                if want is not None and Decimal(want) != Decimal(row[k]):
                    notes.append("%s isotope %d %s: source %s, ours %s"
                                 % (sym, i, ("mass", "abundance")[k], row[k], want))
                    row[k] = want
        table.append((sym, rows))

    count = sum(len(rows) for _s, rows in table)
    if count != TOTAL_ISOTOPES:
        sys.exit("expected %d isotopes, got %d" % (TOTAL_ISOTOPES, count))

    rows_of = dict(table)
    for sym, what, want, digits in DERIVED:
        rows = [(Decimal(m), Decimal(a)) for m, a in rows_of[sym]]
        if what == "average":
            got = sum(m * a for m, a in rows)
        elif what == "mono":
            got = min(m for m, _a in rows)
        elif what == "mostprob":
            got = max(rows, key=lambda r: r[1])[0]
        else:
            got = sum(a for _m, a in rows)
        if round(got, digits - len(str(int(want)))) != want:
            sys.exit("%s %s: %s, expected %s" % (sym, what, got, want))

    for note in notes:
        print("note:", note, file=sys.stderr)

    out = sys.stdout
    out.write("// Generated by tools/gen_periotab.py from the NIST isotope compilation (version 2.2)\n"
              "// as shipped in Debian's python3-periodictable data; do not edit by hand.\n"
              "// One row per isotope, elements in insertion order, isotopes by ascending mass.\n\n"
              '#include "toolbox/peaks/StdPerioTabData.h"\n\n'
              "namespace VEXA::QUOR {\n\n"
              "const tagBuiltInIsotope g_BuiltInIsotopes[kBuiltInIsotopeCount] = {\n")
    for sym, rows in table:
        for mass, abundance in rows:
            out.write('    {"%s", %s, %s, %d},\n' % (sym, mass, abundance, valency[sym]))
    out.write("};\n\n} // namespace VEXA::QUOR\n")


if __name__ == "__main__":
    main()
