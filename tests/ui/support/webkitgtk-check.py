#!/usr/bin/python3
# Loads the page from its own scheme in WebKitGTK 4.1 the way the desktop host does: the
# folder answered under qxcockpit://page/, no access from file: URLs; a user script defines
# kestro.callback, native -> page goes through window.postMessage. Not part
# of CTest (needs a display and python3-gi): run it by hand with
#   xvfb-run -a /usr/bin/python3 tests/ui/support/webkitgtk-check.py
# It prints the calls the page made and what it shows after two messages; exit code 0 when
# the page called InitialLoad and showed both.
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gio, GLib, Gtk, WebKit2  # noqa: E402

UI = os.path.abspath(os.path.join(os.path.dirname(__file__), "../../../ui"))
TYPES = {".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json"}
JOB = 'Job "A" \\ <b>x</b>'
result = {"ok": False}

ucm = WebKit2.UserContentManager()
ucm.register_script_message_handler("kestro")
ucm.add_script(WebKit2.UserScript(
    "window.kestro = window.kestro || {};"
    "kestro.callback = function (n, a, b) { window.webkit.messageHandlers.kestro.postMessage("
    "[String(n), a == null ? '' : String(a), b == null ? '' : String(b)]); };",
    WebKit2.UserContentInjectedFrames.ALL_FRAMES, WebKit2.UserScriptInjectionTime.START, None, None))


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


def shown(v, res, *_):
    text = v.evaluate_javascript_finish(res).to_string()
    print("page shows:", text)
    result["ok"] = text == JOB + " | Keys updated"
    Gtk.main_quit()


def check():
    view.evaluate_javascript(
        "document.querySelector('[data-testid=job-name]').textContent + ' | ' +"
        "document.querySelector('[data-testid=status-front]').textContent",
        -1, None, None, None, shown, None)
    return False


def on_call(_ucm, res):
    v = res.get_js_value()
    call = [v.object_get_property_at_index(i).to_string() for i in range(3)]
    print("call:", call)
    if call[0] == "InitialLoad":
        post({"_id": "status", "name": JOB, "_commit": "cockpit/LoadStatus"})
        post({"_commit": "cockpit/SetStatusFront", "_value": "KeysUpdated_Upper"})
        GLib.timeout_add(500, check)


ucm.connect("script-message-received::kestro", on_call)
win = Gtk.Window()
win.set_default_size(110, 900)
win.add(view)
win.show_all()
view.load_uri("qxcockpit://page/index.html#/qxcockpit/home")
GLib.timeout_add(10000, lambda: (print("no answer from the page"), Gtk.main_quit()))
Gtk.main()
sys.exit(0 if result["ok"] else 1)
