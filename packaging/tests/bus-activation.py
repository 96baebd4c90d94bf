#!/usr/bin/env python3
# A plain bus client (python3-dbus, none of the suite's object layer) on a session bus that
# knows only the installed service files: it starts each server by its bus name through
# the bus's activation, creates its object and, for the main program, opens an analysis
# given by its Linux path, reads Analyses.Count, loads the shipped default method into it,
# recalibrates its spectrum against the shipped reference list, finds the shipped layouts
# where the print dialog lists them, and quits the program.
#
#   bus-activation.py <analysis fid file>
import os
import re
import sqlite3
import sys

import dbus

COM = "org.korvane.lumetrik.COM"
IDISPATCH = "{00020400-0000-0000-C000-000000000046}"
METHOD, GET = 1, 2


def create(bus, hexid):
    name = "org.korvane.lumetrik.Class_" + hexid
    factory = bus.get_object(name, "/com/Class_" + hexid)
    made = factory.CreateInstance(IDISPATCH, dbus_interface=COM, timeout=60)
    path = re.search(r"/com/Object_[0-9]+", repr(made))
    if not path:
        sys.exit("no object from %s: %r" % (name, made))
    return bus.get_object(bus.get_name_owner(name), path.group(0))


def invoke(obj, dispid, flags, *args):
    reply = obj.Invoke(dbus.Int32(dispid), dbus.UInt16(flags),
                       dbus.Array([a for a in args], signature="v"),
                       dbus.Array([], signature="i"), dbus_interface=COM, timeout=60)
    return reply


def value(reply):
    # The first field of the reply is the result.
    return reply[0] if isinstance(reply, (tuple, list, dbus.Struct)) else reply


def object_path(reply):
    return re.search(r"/com/Object_[0-9]+", repr(reply)).group(0)


def calibrate(bus, owner, analysis):
    # The first spectrum, handed to the recalibrator as an object reference (the bus name
    # and path of the main program's own object); the default method names the shipped
    # peptide standard, whose patterns the sample carries.
    spectra = bus.get_object(owner, object_path(value(invoke(analysis, 3, GET))))
    spectrum = bus.get_object(owner, object_path(value(invoke(spectra, 0, GET, dbus.Int32(1)))))
    # Its peaks first (Process with pkFindPeaks), as a person finds the mass list.
    spectrum = object_path(value(invoke(spectrum, 6, METHOD, dbus.Int32(2))))
    recalibrator = create(bus, "A03D2157C52B475AB04628C53FBB59FD")
    reference = dbus.Struct((owner, dbus.ObjectPath(spectrum)), signature="so")
    invoke(recalibrator, 2, METHOD, reference)
    before = float(value(invoke(recalibrator, 0, GET)))
    after = float(value(invoke(recalibrator, 1, GET)))
    if not (0 < after <= before):
        sys.exit("CalculateCalibration: standard deviation %g before, %g after" % (before, after))
    print("CalculateCalibration against the peptide standard: %.3g before, %.3g after"
          % (before, after))


def layouts():
    # The print dialog lists the layouts of the folder that the registry's
    # "PeakoraReportLayouts" names; first start named it and copied the shipped ones there.
    hive = os.path.join(os.environ["HOME"], ".config/korvane-lumetrik/machine.db")
    with sqlite3.connect(hive) as db:
        rows = db.execute("SELECT data FROM vals WHERE fold = 'PEAKORAREPORTLAYOUTS'").fetchall()
    if len(rows) != 1:
        sys.exit("PeakoraReportLayouts is written %d times" % len(rows))
    folder = bytes(rows[0][0]).decode("utf-8").rstrip("\0")
    folder = re.sub(r"^[A-Za-z]:", "", folder).replace("\\", "/")
    found = sorted(n for n in os.listdir(folder) if n.lower().endswith(".layout"))
    if not found:
        sys.exit("no layout in the print dialog's folder %s" % folder)
    print("the print dialog lists %s from %s" % (", ".join(found), folder))


def main():
    fid = sys.argv[1]
    bus = dbus.SessionBus()

    app = create(bus, "E78B75385C91426795934BDC559B0AA5")
    analyses_ref = value(invoke(app, 3, GET))
    owner = app.bus_name
    analyses = bus.get_object(owner, object_path(analyses_ref))
    invoke(analyses, 2, METHOD, dbus.String(fid))
    count = int(value(invoke(analyses, 1, GET)))
    if count != 1:
        sys.exit("Analyses.Count is %d after Open(%s)" % (count, fid))
    print("Peakora activated, Open(%s), Analyses.Count %d" % (fid, count))
    # The shipped default method, copied into the new user's method folder, loads by name.
    item = value(invoke(analyses, 0, GET, dbus.Int32(1)))
    analysis = bus.get_object(owner, object_path(item))
    invoke(analysis, 9, METHOD, dbus.String("Default"))
    print("LoadMethod(Default)")
    calibrate(bus, owner, analysis)
    layouts()
    invoke(app, 4, METHOD, dbus.Int32(0))  # Quit, not saving

    create(bus, "1586E279C14511D4A0F500E0292AF249")
    print("Renderwell activated")
    create(bus, "BC9DDB30A05B11D0BABA0000C096B6CE")
    print("Faultkeeper activated")


main()
