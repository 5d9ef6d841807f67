#!/usr/bin/python3
"""A stand-in for the desktop's notification service (org.freedesktop.Notifications) on the
test's own session bus. Every Notify call is written as one JSON line to notices.jsonl in the
folder named on the command line. Writing a notification's id to the file "activate" there
activates it as a person clicking it does: ActionInvoked with the "default" action."""
import json
import os
import sys

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"
NODE = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities">
      <arg type="as" name="capabilities" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg type="u" name="id" direction="in"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/>
      <arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/>
      <arg type="s" name="spec_version" direction="out"/>
    </method>
    <signal name="NotificationClosed">
      <arg type="u" name="id"/>
      <arg type="u" name="reason"/>
    </signal>
    <signal name="ActionInvoked">
      <arg type="u" name="id"/>
      <arg type="s" name="action_key"/>
    </signal>
  </interface>
</node>""")

folder = sys.argv[1]
log_path = os.path.join(folder, "notices.jsonl")
activate = Gio.File.new_for_path(os.path.join(folder, "activate"))
state = {"connection": None, "next": 1}


def plain(value):
    """A hint's value as JSON can hold it; image data and the like as its kind only."""
    if isinstance(value, (str, int, float, bool)):
        return value
    return "<%s>" % type(value).__name__


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "tests", "1", "1.2")))
    elif method == "CloseNotification":
        invocation.return_value(None)
    elif method == "Notify":
        app_name, replaces_id, app_icon, summary, body, actions, hints, timeout = parameters.unpack()
        number = replaces_id or state["next"]
        if not replaces_id:
            state["next"] += 1
        record = {
            "id": number,
            "appName": app_name,
            "summary": summary,
            "body": body,
            "actions": actions,
            "hints": {key: plain(value) for key, value in hints.items()},
        }
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(record) + "\n")
        invocation.return_value(GLib.Variant("(u)", (number,)))


def on_activate_changed(monitor, file, other, event):
    if event not in (Gio.FileMonitorEvent.CHANGES_DONE_HINT, Gio.FileMonitorEvent.CREATED):
        return
    try:
        text = activate.load_contents(None)[1].decode().strip()
        number = int(text)
    except (GLib.Error, ValueError):
        return
    if state["connection"] is None:
        return
    state["connection"].emit_signal(None, PATH, INTERFACE, "ActionInvoked",
                                    GLib.Variant("(us)", (number, "default")))
    try:
        activate.delete(None)
    except GLib.Error:
        pass


def on_bus(connection, name):
    state["connection"] = connection
    connection.register_object(PATH, NODE.interfaces[0], on_call, None, None)


open(log_path, "a", encoding="utf-8").close()
monitor = Gio.File.new_for_path(folder).monitor_directory(Gio.FileMonitorFlags.NONE, None)
monitor.connect("changed", on_activate_changed)
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                 on_bus, None, lambda *args: sys.exit(1))
GLib.MainLoop().run()
