#!/usr/bin/env python3
# A plain bus client (python3-dbus, none of the suite's object layer) on a session bus that
# knows only the installed service files: it starts each server by its bus name through
# the bus's activation, creates its object and, for the main program, opens an analysis
# given by its Linux path, reads Analyses.Count and quits the program.
#
#   bus-activation.py <analysis fid file>
import re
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


def main():
    fid = sys.argv[1]
    bus = dbus.SessionBus()

    app = create(bus, "E78B75385C91426795934BDC559B0AA5")
    analyses_ref = value(invoke(app, 3, GET))
    path = re.search(r"/com/Object_[0-9]+", repr(analyses_ref)).group(0)
    owner = app.bus_name
    analyses = bus.get_object(owner, path)
    invoke(analyses, 2, METHOD, dbus.String(fid))
    count = int(value(invoke(analyses, 1, GET)))
    if count != 1:
        sys.exit("Analyses.Count is %d after Open(%s)" % (count, fid))
    print("Peakora activated, Open(%s), Analyses.Count %d" % (fid, count))
    invoke(app, 4, METHOD, dbus.Int32(0))  # Quit, not saving

    create(bus, "1586E279C14511D4A0F500E0292AF249")
    print("Renderwell activated")
    create(bus, "BC9DDB30A05B11D0BABA0000C096B6CE")
    print("Faultkeeper activated")


main()
