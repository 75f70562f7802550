#!/usr/bin/python3
# The home view in WebKitGTK 4.1 as the desktop host shows it (the page from its own scheme,
# kestro.callback, messages through window.postMessage), in a window of the given size: after
# InitialLoad it posts the messages of a JSON file, runs the layout check given as a
# function's source in the page, saves a screenshot and prints the problems as one JSON line.
# Started by webkitgtk-layout.mjs (under xvfb-run); needs python3-gi and WebKitGTK 4.1.
#   webkitgtk-layout.py WIDTH HEIGHT INPUT.json OUTPUT.png
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gio, GLib, Gtk, WebKit2  # noqa: E402

UI = os.path.abspath(os.path.join(os.path.dirname(__file__), "../../../ui"))
TYPES = {".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json"}
width, height, source, png = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
given = json.load(open(source, encoding="utf-8"))
result = {"problems": None}

ucm = WebKit2.UserContentManager()
ucm.register_script_message_handler("kestro")
ucm.add_script(WebKit2.UserScript(
    "window.kestro = window.kestro || {};"
    "kestro.callback = function (n, a, b) { window.webkit.messageHandlers.kestro.postMessage("
    "[String(n), a == null ? '' : String(a), b == null ? '' : String(b)]); };",
    WebKit2.UserContentInjectedFrames.TOP_FRAME, WebKit2.UserScriptInjectionTime.START, None, None))


def answer(request):
    path = os.path.realpath(os.path.join(UI, request.get_path().lstrip("/")))
    if not path.startswith(UI + os.sep) or not os.path.isfile(path):
        request.finish_error(GLib.Error("not a file of the page"))
        return
    data = open(path, "rb").read()
    stream = Gio.MemoryInputStream.new_from_bytes(GLib.Bytes.new(data))
    request.finish(stream, len(data), TYPES.get(os.path.splitext(path)[1], "application/octet-stream"))


context = WebKit2.WebContext.get_default()
context.register_uri_scheme("qxcockpit", answer)
context.get_security_manager().register_uri_scheme_as_secure("qxcockpit")
context.get_security_manager().register_uri_scheme_as_cors_enabled("qxcockpit")
view = WebKit2.WebView.new_with_user_content_manager(ucm)


def post(msg):
    text = json.dumps(msg).replace("\\", "\\\\").replace('"', '\\"')
    view.evaluate_javascript('window.postMessage("%s", "*")' % text, -1, None, None, None, None, None)


def snapped(v, res, *_):
    v.get_snapshot_finish(res).write_to_png(png)
    Gtk.main_quit()


def checked(v, res, *_):
    result["problems"] = json.loads(v.evaluate_javascript_finish(res).to_string())
    v.get_snapshot(WebKit2.SnapshotRegion.VISIBLE, WebKit2.SnapshotOptions.NONE, None, snapped, None)


def check():
    # No flash in the picture; then the check.
    script = "document.querySelectorAll('.flash').forEach((e) => e.classList.remove('flash'));" \
        "JSON.stringify((%s)())" % given["check"]
    view.evaluate_javascript(script, -1, None, None, None, checked, None)
    return False


def on_call(_ucm, res):
    v = res.get_js_value()
    if v.object_get_property_at_index(0).to_string() == "InitialLoad":
        for m in given["messages"]:
            post(m)
        GLib.timeout_add(1500, check)


ucm.connect("script-message-received::kestro", on_call)
# Undecorated, as the docked bar: a title bar would make the window wider than the bar.
win = Gtk.Window()
win.set_decorated(False)
win.set_default_size(width, height)
view.set_size_request(width, height)
win.set_resizable(False)
win.add(view)
win.show_all()
view.load_uri("qxcockpit://page/index.html#/qxcockpit/home")
GLib.timeout_add(20000, lambda: (Gtk.main_quit(), False)[1])
Gtk.main()
print(json.dumps(result["problems"]))
sys.exit(0 if result["problems"] == [] else 1)
