#!/usr/bin/python3
# Loads the page from its own scheme in WebKitGTK 4.1 the way the desktop host does: the
# folder answered under qxcockpit://page/, no access from file: URLs; a user script defines
# kestro.callback, native -> page goes through window.postMessage. Not part
# of CTest (needs a display and python3-gi): run it by hand with
#   xvfb-run -a /usr/bin/python3 tests/ui/support/webkitgtk-check.py
# It prints the calls the page made and what it shows after two messages; exit code 0 when
# the page called InitialLoad and showed both.
import sys

from webkit_page import GLib, Gtk, WebKit2, page_view, post  # noqa: F401

JOB = 'Job "A" \\ <b>x</b>'
result = {"ok": False}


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
        post(view, {"_id": "status", "name": JOB, "_commit": "cockpit/LoadStatus"})
        post(view, {"_commit": "cockpit/SetStatusFront", "_value": "KeysUpdated_Upper"})
        GLib.timeout_add(500, check)


view = page_view(on_call, all_frames=True)
win = Gtk.Window()
win.set_default_size(110, 900)
win.add(view)
win.show_all()
view.load_uri("qxcockpit://page/index.html#/qxcockpit/home")
GLib.timeout_add(10000, lambda: (print("no answer from the page"), Gtk.main_quit()))
Gtk.main()
sys.exit(0 if result["ok"] else 1)
