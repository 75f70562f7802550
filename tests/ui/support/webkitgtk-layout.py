#!/usr/bin/python3
# The home view in WebKitGTK 4.1 as the desktop host shows it (the page from its own scheme,
# kestro.callback, messages through window.postMessage), in a window of the given size: after
# InitialLoad it posts the messages of a JSON file, runs the layout check given as a
# function's source in the page, saves a screenshot and prints the problems as one JSON line.
# Started by webkitgtk-layout.mjs (under xvfb-run); needs python3-gi and WebKitGTK 4.1.
#   webkitgtk-layout.py WIDTH HEIGHT INPUT.json OUTPUT.png
import json
import sys

from webkit_page import GLib, Gtk, WebKit2, page_view, post  # noqa: F401

width, height, source, png = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
given = json.load(open(source, encoding="utf-8"))
result = {"problems": None}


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
            post(view, m)
        GLib.timeout_add(1500, check)


view = page_view(on_call, all_frames=False)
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
