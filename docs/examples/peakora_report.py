#!/usr/bin/python3
# Drives Peakora from another program over the session bus with python3-dbus alone: opens
# an analysis, finds the peaks of its first spectrum, prints the mass list and prints a
# report of the analysis with a layout of the layouts folder (to a PDF file when the PDF
# device is the default printer), then closes the analysis without saving.
#
#   peakora_report.py <analysis folder>/1/fid [layout, default "Standard"]
#
# Peakora starts by bus activation when it is not running; a program started that way
# ends when its last client (this one) lets go. See docs/automation.md.
import sys

import dbus
import dbus.lowlevel

COM = "org.korvane.lumetrik.COM"  # the interface of every served object
APPLICATION = "E78B75385C91426795934BDC559B0AA5"  # Vexa.Peakora.Application's class identifier
IDISPATCH = "{00020400-0000-0000-C000-000000000046}"

# Invoke's flags: call a method, read a property, write a property.
METHOD, GET, PUT = 1, 2, 4
# Enumerations of the type library.
PK_FIND_PEAKS = 2
PK_DO_NOT_SAVE_CHANGES = 0
# The variant types that arrive marked: nothing, and objects.
VT_EMPTY, VT_DISPATCH, VT_UNKNOWN = 0, 9, 13


class AutomationError(Exception):
    """An error reply of a member: the seven fields of its body."""

    def __init__(self, fields):
        self.description = str(fields[0])
        self.hresult = int(fields[1]) & 0xFFFFFFFF
        self.source = str(fields[2])
        self.argument = int(fields[5])  # the argument a type error names, in wire order
        self.scode = int(fields[6]) & 0xFFFFFFFF
        super().__init__("%s (0x%08X, %s)" % (self.description, self.hresult, self.source))


class Object:
    """One automation object of the program: members by name, arguments in order."""

    def __init__(self, bus, reference):
        name, path = reference
        self.bus = bus
        self.proxy = bus.get_object(name, path, introspect=False)
        self.ids = {}

    def dispid(self, member):
        if member not in self.ids:
            hresult, ids = self.proxy.GetIDsOfNames([member], dbus_interface=COM)
            if hresult != 0:
                raise AttributeError("no member %s (0x%08X)" % (member, hresult & 0xFFFFFFFF))
            self.ids[member] = int(ids[0])
        return self.ids[member]

    def call(self, member, flags, *args):
        # The arguments travel last-first, as a dispatch call holds them.
        wire = dbus.Array([wrap(a) for a in reversed(args)], signature="v")
        call = dbus.lowlevel.MethodCallMessage(self.proxy.bus_name, self.proxy.object_path,
                                               COM, "Invoke")
        call.append(dbus.Int32(self.dispid(member)), dbus.UInt16(flags), wire,
                    dbus.Array([], signature="i"), signature="iqavai")
        # The reply message itself, so that an error reply's whole body can be read.
        replies = []
        self.bus.send_message_with_reply(call, replies.append, 600).block()
        reply = replies[0]
        if isinstance(reply, dbus.lowlevel.ErrorMessage):
            if reply.get_error_name() == COM + ".Error":
                raise AutomationError(reply.get_args_list())
            raise dbus.exceptions.DBusException(*reply.get_args_list(),
                                                name=reply.get_error_name())
        result, _references, _hresult = reply.get_args_list()
        return self.unwrap(result)

    def get(self, member, *args):
        return self.call(member, GET, *args)

    def put(self, member, value):
        return self.call(member, PUT, value)

    def method(self, member, *args):
        return self.call(member, METHOD, *args)

    def unwrap(self, value):
        # Objects, and values without a D-Bus type of their own, arrive as (vartype, value).
        if isinstance(value, dbus.Struct) and len(value) == 2 and isinstance(value[0], dbus.UInt16):
            vartype, payload = int(value[0]), value[1]
            if vartype in (VT_DISPATCH, VT_UNKNOWN):
                reference = object_reference(payload)
                return Object(self.bus, reference) if reference else None
            return None if vartype == VT_EMPTY else payload
        return value


def object_reference(value):
    """The (bus name, object path) an object travels as, wherever it lies in a value."""
    if isinstance(value, dbus.Struct) and len(value) == 2 and isinstance(value[1], dbus.ObjectPath):
        return str(value[0]), str(value[1])
    if isinstance(value, (dbus.Struct, list, tuple)):
        for item in value:
            found = object_reference(item)
            if found:
                return found
    return None


def wrap(value):
    if isinstance(value, bool):
        return dbus.Boolean(value)
    if isinstance(value, int):
        return dbus.Int32(value)
    if isinstance(value, float):
        return dbus.Double(value)
    return dbus.String(value)


def application(bus):
    """The running program's application object; the bus starts the program if need be."""
    name = "org.korvane.lumetrik.Class_" + APPLICATION
    # The bus starts the program and answers once it owns the name; a first start on a busy
    # machine may take longer than dbus-python's usual 25 s.
    bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "StartServiceByName", "su", (name, 0), timeout=180)
    factory = bus.get_object(name, "/com/Class_" + APPLICATION, introspect=False)
    made = factory.CreateInstance(IDISPATCH, dbus_interface=COM, timeout=120)
    return Object(bus, object_reference(made))


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: peakora_report.py <analysis folder>/1/fid [layout]")
    fid = sys.argv[1]
    layout = sys.argv[2] if len(sys.argv) > 2 else "Standard"
    bus = dbus.SessionBus()

    app = application(bus)
    print("%s %s" % (app.get("Name"), app.get("Version")))
    analysis = app.get("Analyses").method("Open", fid)
    print("opened %s" % analysis.get("Name"))
    try:
        spectrum = analysis.get("Spectra").get("Item", 1)
        result = spectrum.method("Process", PK_FIND_PEAKS)
        peaks = result.get("MassList")
        count = int(peaks.get("Count"))
        print("%d peaks" % count)
        for i in range(1, count + 1):
            peak = peaks.get("Item", i)
            print("%10.4f %12.2f" % (peak.get("MassToChargeValue"), peak.get("Intensity")))
        # A file name with no folder is a layout of the layouts folder.
        app.method("PrintOut", layout)
        print("printed with layout %s" % layout)
    finally:
        analysis.method("Close", PK_DO_NOT_SAVE_CHANGES)

    # A refused call: the error reply's fields.
    try:
        app.get("Analyses").get("Item", 99)
    except AutomationError as error:
        print("Item(99) refused: %s, HRESULT 0x%08X, source %s, scode 0x%08X"
              % (error.description, error.hresult, error.source, error.scode))


if __name__ == "__main__":
    main()
