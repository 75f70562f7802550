# The page in WebKitGTK 4.1 as the desktop host shows it, for the by-hand checks
# (webkitgtk-check.py, webkitgtk-layout.py): the ui/ folder answered under qxcockpit://page/
# (nothing outside it), a user script defining kestro.callback (page -> native, as script
# messages "kestro"), native -> page through window.postMessage. Needs python3-gi.
import json
import os

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gio, GLib, Gtk, WebKit2  # noqa: E402,F401

UI = os.path.abspath(os.path.join(os.path.dirname(__file__), "../../../ui"))
TYPES = {".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json"}


def _answer(request):
    path = os.path.realpath(os.path.join(UI, request.get_path().lstrip("/")))
    if not path.startswith(UI + os.sep) or not os.path.isfile(path):
        request.finish_error(GLib.Error("not a file of the page"))
        return
    data = open(path, "rb").read()
    stream = Gio.MemoryInputStream.new_from_bytes(GLib.Bytes.new(data))
    request.finish(stream, len(data), TYPES.get(os.path.splitext(path)[1], "application/octet-stream"))


def page_view(on_call, all_frames=True):
    """A web view of the page; on_call(user_content_manager, result) gets each kestro call."""
    ucm = WebKit2.UserContentManager()
    ucm.register_script_message_handler("kestro")
    frames = WebKit2.UserContentInjectedFrames.ALL_FRAMES if all_frames else WebKit2.UserContentInjectedFrames.TOP_FRAME
    ucm.add_script(WebKit2.UserScript(
        "window.kestro = window.kestro || {};"
        "kestro.callback = function (n, a, b) { window.webkit.messageHandlers.kestro.postMessage("
        "[String(n), a == null ? '' : String(a), b == null ? '' : String(b)]); };",
        frames, WebKit2.UserScriptInjectionTime.START, None, None))
    context = WebKit2.WebContext.get_default()
    context.register_uri_scheme("qxcockpit", _answer)
    context.get_security_manager().register_uri_scheme_as_secure("qxcockpit")
    context.get_security_manager().register_uri_scheme_as_cors_enabled("qxcockpit")
    ucm.connect("script-message-received::kestro", on_call)
    return WebKit2.WebView.new_with_user_content_manager(ucm)


def post(view, msg):
    """A message from the cockpit to the page."""
    text = json.dumps(msg).replace("\\", "\\\\").replace('"', '\\"')
    view.evaluate_javascript('window.postMessage("%s", "*")' % text, -1, None, None, None, None, None)
