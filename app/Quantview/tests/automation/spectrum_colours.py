#!/usr/bin/python3
# A client with no part of the suite: python3-dbus alone. It takes the main program's
# Application object, opens nothing, and on the first open analysis sets the colour of
# the raw and of the processed spectrum by index and by value, printing what reads back:
#   <spectrum> ColorIndex <put> <read>
#   <spectrum> Color <put> <read>
# Arguments: the class's bus name, its object path, the two colour indices and values.
import sys

import dbus

COM = "org.korvane.lumetrik.COM"
GET, PUT = 2, 4


def path_in(value):
    """The first object path inside a reply (an object travels as its bus name and path)."""
    if isinstance(value, dbus.ObjectPath):
        return str(value)
    if isinstance(value, (list, tuple)):
        for item in value:
            found = path_in(item)
            if found:
                return found
    return None


def main():
    service, class_path = sys.argv[1], sys.argv[2]
    index, colour = int(sys.argv[3]), int(sys.argv[4])
    bus = dbus.SessionBus()

    def invoke(path, dispid, flags, *args):
        call = bus.get_object(service, path, introspect=False)
        wrapped = dbus.Array([dbus.Int32(a) if isinstance(a, int) else a for a in args], signature="v")
        reply = call.Invoke(dbus.Int32(dispid), dbus.UInt16(flags), wrapped,
                            dbus.Array([], signature="i"), dbus_interface=COM, timeout=60)
        return reply[0]

    def obj(path, dispid, *args):
        return path_in(invoke(path, dispid, GET, *args))

    created = bus.get_object(service, class_path, introspect=False).CreateInstance(
        "{00020400-0000-0000-C000-000000000046}", dbus_interface=COM, timeout=60)
    application = path_in(created)
    analyses = obj(application, 3)
    analysis = obj(analyses, 0, 1)
    spectra = obj(analysis, 3)
    for position, name in ((1, "raw"), (2, "processed")):
        spectrum = obj(spectra, 0, position)
        invoke(spectrum, 9, PUT, index)
        print(name, "ColorIndex", index, int(invoke(spectrum, 9, GET)), flush=True)
        invoke(spectrum, 2, PUT, colour)
        print(name, "Color", colour, int(invoke(spectrum, 2, GET)), flush=True)
        index += 1


if __name__ == "__main__":
    main()
