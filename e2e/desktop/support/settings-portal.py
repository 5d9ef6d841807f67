#!/usr/bin/python3
"""A stand-in for the desktop's settings portal: org.freedesktop.appearance color-scheme is
the number written in the file named on the command line (0 no preference, 1 dark, 2 light).
Writing the file again announces the change with SettingChanged, as a desktop does when the
person switches its style."""
import sys

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"
NAMESPACE = "org.freedesktop.appearance"
KEY = "color-scheme"
NODE = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>""")

source = Gio.File.new_for_path(sys.argv[1])
state = {"scheme": None, "connection": None}


def read_scheme():
    try:
        return int(source.load_contents(None)[1].decode().strip() or "0")
    except (GLib.Error, ValueError):
        return 0


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method in ("Read", "ReadOne"):
        namespace, key = parameters.unpack()
        if (namespace, key) != (NAMESPACE, KEY):
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                         "Requested setting not found")
            return
        value = GLib.Variant("u", read_scheme())
        if method == "Read":  # the older method wraps the value once more
            value = GLib.Variant("v", value)
        invocation.return_value(GLib.Variant("(v)", (value,)))
    elif method == "ReadAll":
        everything = {NAMESPACE: {KEY: GLib.Variant("u", read_scheme())}}
        invocation.return_value(GLib.Variant("(a{sa{sv}})", (everything,)))


def on_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 2)


def on_file_changed(monitor, file, other, event):
    scheme = read_scheme()
    if scheme == state["scheme"] or state["connection"] is None:
        return
    state["scheme"] = scheme
    state["connection"].emit_signal(None, PATH, INTERFACE, "SettingChanged",
                                    GLib.Variant("(ssv)", (NAMESPACE, KEY, GLib.Variant("u", scheme))))


def on_bus(connection, name):
    state["connection"] = connection
    state["scheme"] = read_scheme()
    connection.register_object(PATH, NODE.interfaces[0], on_call, on_property, None)


monitor = source.monitor_file(Gio.FileMonitorFlags.NONE, None)
monitor.connect("changed", on_file_changed)
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 on_bus, None, lambda *args: sys.exit(1))
GLib.MainLoop().run()
