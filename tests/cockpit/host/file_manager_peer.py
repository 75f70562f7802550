#!/usr/bin/python3
# A stand-in file manager for the tests, on the session bus it is started on: owns
# org.freedesktop.FileManager1 and answers ShowItems, appending each call as one JSON line
# {"uris": [...], "startup_id": "..."} to the file given as the first argument. A call whose
# URIs contain "refuse" gets an error answer, as from a file manager that cannot show the file.
# Writes "ready" to the file given as the second argument once the name is owned.
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>
"""

record_path, ready_path = sys.argv[1], sys.argv[2]


def on_call(connection, sender, path, interface, method, parameters, invocation):
    uris, startup_id = parameters.unpack()
    with open(record_path, "a", encoding="utf-8") as record:
        record.write(json.dumps({"uris": uris, "startup_id": startup_id}) + "\n")
    if any("refuse" in uri for uri in uris):
        invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", "cannot show that")
    else:
        invocation.return_value(None)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/FileManager1", node.interfaces[0], on_call)


def on_name(connection, name):
    with open(ready_path, "w", encoding="utf-8") as ready:
        ready.write("ready\n")


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *args: sys.exit(1))
GLib.MainLoop().run()
