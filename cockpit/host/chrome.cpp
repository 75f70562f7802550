/*
 * Desktop transport of the page bridge on WebKitGTK. TChrome owns a TImpl that builds the web view
 * with a user script installing kestro.callback and console forwarding. TImpl turns the page's
 * script messages into DeliverPageCall calls and console entries. Messages to the page run as
 * window.postMessage scripts; they wait in waitingScripts until a load finishes, then run in order
 * before the console queue is flushed. Navigation is limited to the document OpenURL named,
 * credentials go only to the database server, and console lines from any thread reach the main
 * loop through a weak pointer.
 */
#include "host/chrome.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "couchdb/couch_settings.h"
#include "runtime/debug_output.h"

namespace qx {

namespace {

// Bridge traces (QXCOCKPIT_DEBUG=1): "bridge <ms> <what>", stamped with the monotonic clock in
// milliseconds, so that the time from the program's start to the page's first call and the
// time a console line takes to the page and back can be read off the trace:
//   bridge <ms> call <name>          a page call arrived
//   bridge <ms> console out <text>   a console line went to the page's console
//   bridge <ms> console in <text>    the page's console reported a line
void TraceBridge(const char* what, const std::string& text) {
  if (!DebugOutputEnabled()) return;
  // The steady clock's epoch is unspecified, so only differences between two stamps carry meaning.
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.3f", ms);
  DebugOutput(std::string("bridge ") + stamp + " " + what + " " + text);
}

// Injected into the top frame before the page's own scripts. text() maps undefined and null to "",
// keeps strings and JSON-encodes anything else, so every callback message is an array of three
// strings, which is all ItemText accepts. Each console level posts its joined line to
// kestroConsole and then still calls the original function; a failing post is swallowed.
constexpr const char kBridgeScript[] = R"JS((function () {
  if (typeof window.kestro === "undefined" || window.kestro === null) window.kestro = {};
  var handlers = window.webkit.messageHandlers;
  function text(v) {
    if (v === undefined || v === null) return "";
    if (typeof v === "string") return v;
    try {
      var j = JSON.stringify(v);
      return j === undefined ? String(v) : j;
    } catch (e) {
      return String(v);
    }
  }
  window.kestro.callback = function (functionName, functionParam1, functionParam2) {
    handlers.kestro.postMessage([text(functionName), text(functionParam1), text(functionParam2)]);
  };
  ["log", "info", "warn", "error", "debug"].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      try {
        handlers.kestroConsole.postMessage(Array.prototype.map.call(arguments, text).join(" "));
      } catch (e) {}
      return original.apply(console, arguments);
    };
  });
})();)JS";

}  // namespace

std::string EscapeScriptString(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else if (c == 0xe2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
      // Skips the two following bytes that were just written as part of the escape.
      i += 2;
    } else {
      // Every other byte, including the rest of any multibyte UTF-8 sequence, is copied unchanged.
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool IsDatabaseServer(const std::string& couchRootURL, const std::string& host,
                      std::uint32_t port) {
  GUri* uri = g_uri_parse(couchRootURL.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  bool same = false;
  const char* uriHost = g_uri_get_host(uri);
  const char* scheme = g_uri_get_scheme(uri);
  int uriPort = g_uri_get_port(uri);
  if (uriPort < 0 && scheme) {
    if (g_ascii_strcasecmp(scheme, "http") == 0) uriPort = 80;
    if (g_ascii_strcasecmp(scheme, "https") == 0) uriPort = 443;
  }
  if (uriHost && *uriHost && !host.empty() && uriPort > 0)
    same = g_ascii_strcasecmp(uriHost, host.c_str()) == 0 &&
           static_cast<std::uint32_t>(uriPort) == port;
  g_uri_unref(uri);
  return same;
}

std::string DocumentOf(const std::string& url) {
  // Unescaped, so that the engine's spelling of the same file URL compares equal.
  const std::string document = url.substr(0, url.find_first_of("?#"));
  char* plain = g_uri_unescape_string(document.c_str(), nullptr);
  std::string result = plain ? plain : document;
  g_free(plain);
  return result;
}

const char* BridgeUserScript() {
  return kBridgeScript;
}

struct TChrome::TImpl {
  TChrome* owner = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* contentManager = nullptr;
  // Set false when a load starts and true when it finishes. While it is false, scripts are queued
  // instead of run.
  std::atomic<bool> loaded{false};
  std::vector<std::string> waitingScripts;  // run once the page has loaded
  std::string pendingURL;                   // OpenURL before Render
  std::string ownDocument;  // the document OpenURL named, without query and fragment

  ~TImpl() { DropView(); }

  // Disconnects this TImpl's handlers before releasing each object, so no later signal reaches it.
  // Create also calls it, so rendering again replaces the old view; waitingScripts is kept.
  void DropView() {
    loaded = false;
    if (contentManager) {
      g_signal_handlers_disconnect_by_data(contentManager, this);
      webkit_user_content_manager_unregister_script_message_handler(contentManager, "kestro");
      webkit_user_content_manager_unregister_script_message_handler(contentManager,
                                                                    "kestroConsole");
      g_object_unref(contentManager);
      contentManager = nullptr;
    }
    if (view) {
      g_signal_handlers_disconnect_by_data(view, this);
      gtk_widget_destroy(GTK_WIDGET(view));
      g_object_unref(view);
      view = nullptr;
    }
  }

  // Fire and forget: the script's result and errors are ignored.
  void RunScript(const std::string& script) {
    if (!view || !loaded) {
      waitingScripts.push_back(script);
      return;
    }
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  // A missing or non-string item gives "".
  static std::string ItemText(JSCValue* array, guint index) {
    JSCValue* item = jsc_value_object_get_property_at_index(array, index);
    std::string result;
    if (item && jsc_value_is_string(item)) {
      char* s = jsc_value_to_string(item);
      result = s ? s : "";
      g_free(s);
    }
    if (item) g_object_unref(item);
    return result;
  }

  static void OnCall(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<TImpl*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // A message that is not an array is ignored.
    if (!value || !jsc_value_is_array(value)) return;
    const std::string name = ItemText(value, 0);
    TraceBridge("call", name);
    self->owner->DeliverPageCall(name, ItemText(value, 1), ItemText(value, 2));
  }

  static void OnConsole(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<TImpl*>(data);
    // Returns early, without converting the value, unless the console-log writer or debug output
    // is on.
    if (!self->owner->ConsoleLogOn() && !DebugOutputEnabled()) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value) return;
    char* s = jsc_value_to_string(value);
    const std::string text = s ? s : "";
    g_free(s);
    TraceBridge("console in", text);
    self->owner->LogConsoleEntry(text);
  }

  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<TImpl*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
      self->loaded = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
      // Set true before the queued scripts run, otherwise RunScript would queue them again. The
      // swap lets RunScript work with an empty waitingScripts.
      self->loaded = true;
      std::vector<std::string> scripts;
      scripts.swap(self->waitingScripts);
      for (const auto& script : scripts)
        self->RunScript(script);
      self->owner->FlushConsoleQueue();
    }
  }

  // Only the document the cockpit opened may be shown, in any frame: the page's bridge must not
  // reach another document (an HTML attachment, a link, a frame of another origin). New windows
  // are never opened.
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<TImpl*>(data);
    // Responses are always allowed. Navigations pass only to the document OpenURL recorded, and
    // with none recorded every navigation is refused. Every other decision type, new windows
    // included, ends in ignore.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && !self->ownDocument.empty() && DocumentOf(uri) == self->ownDocument) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      DebugOutput(std::string("web view: refused navigation to ") + (uri ? uri : ""));
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                WebKitHitTestResult*, gpointer) {
    webkit_context_menu_remove_all(menu);
    return TRUE;  // the page has no context menu
  }

  static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
    // The settings are read from the environment on each request.
    const TCouchSettings couch = CouchSettingsFromEnvironment();
    const char* host = webkit_authentication_request_get_host(request);
    // Answers only a first attempt, not a proxy, and only a host and port that match the database
    // server's root URL; every other request is cancelled. Returning TRUE tells WebKit the request
    // is handled.
    const bool answer =
        !webkit_authentication_request_is_retry(request) &&
        !webkit_authentication_request_is_for_proxy(request) && host &&
        IsDatabaseServer(couch.rootURL, host, webkit_authentication_request_get_port(request));
    if (answer) {
      WebKitCredential* credential = webkit_credential_new(
          couch.user.c_str(), couch.password.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
      webkit_authentication_request_authenticate(request, credential);
      webkit_credential_free(credential);
    } else {
      webkit_authentication_request_cancel(request);
    }
    return TRUE;
  }

  void Create(GtkWidget* host) {
    DropView();
    // The user script and both message handlers are set up on the content manager before the view
    // is built with it, so the first document already gets the bridge at document start.
    contentManager = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contentManager, script);
    webkit_user_script_unref(script);
    g_signal_connect(contentManager, "script-message-received::kestro", G_CALLBACK(&OnCall), this);
    g_signal_connect(contentManager, "script-message-received::kestroConsole",
                     G_CALLBACK(&OnConsole), this);
    webkit_user_content_manager_register_script_message_handler(contentManager, "kestro");
    webkit_user_content_manager_register_script_message_handler(contentManager, "kestroConsole");

    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(contentManager));
    // Takes ownership of the floating reference; DropView later destroys and unrefs the view.
    g_object_ref_sink(view);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // The page comes from its own scheme (page_scheme.h): a page never reads file: URLs.
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    // The bar's page needs no composited (GPU) layers, and without them the web process is about
    // a third smaller (bench/desktop). WEBKIT_DISABLE_COMPOSITING_MODE=0 leaves it to WebKit.
    const char* compositing = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    // Unset or any value other than "0" turns GPU acceleration off.
    if (!compositing || std::strcmp(compositing, "0") != 0)
      webkit_settings_set_hardware_acceleration_policy(settings,
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view, "load-changed", G_CALLBACK(&OnLoadChanged), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(&OnContextMenu), this);
    g_signal_connect(view, "authenticate", G_CALLBACK(&OnAuthenticate), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&OnDecidePolicy), this);
    gtk_widget_set_can_focus(GTK_WIDGET(view), TRUE);
    // With no host the view is not packed into any container.
    if (host) gtk_container_add(GTK_CONTAINER(host), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    // A URL that OpenURL received before Render is loaded now and cleared.
    if (!pendingURL.empty()) webkit_web_view_load_uri(view, std::exchange(pendingURL, {}).c_str());
  }
};

TChrome::TChrome(std::shared_ptr<IMainLoop> loop)
    : TBrowserBase(std::move(loop)), impl_(std::make_shared<TImpl>()) {
  impl_->owner = this;
}

TChrome::~TChrome() {
  // Drops the view here so that no WebKit signal carries this TImpl into a TChrome that is being
  // destroyed.
  impl_->DropView();
}

void TChrome::Render(GtkWidget* host) {
  impl_->Create(host);
}

GtkWidget* TChrome::WebView() const {
  return impl_->view ? GTK_WIDGET(impl_->view) : nullptr;
}

bool TChrome::PageLoaded() const {
  return impl_->loaded;
}

void TChrome::OpenURL(const std::string& url) {
  // Recorded before loading, so OnDecidePolicy lets this navigation through.
  impl_->ownDocument = DocumentOf(url);
  if (!impl_->view) {
    impl_->pendingURL = url;
    return;
  }
  webkit_web_view_load_uri(impl_->view, url.c_str());
}

void TChrome::ShowDevTools() {
  if (impl_->view) webkit_web_inspector_show(webkit_web_view_get_inspector(impl_->view));
}

void TChrome::PostMessageText(const std::string& jsonText) {
  // The JSON is passed as a string literal, so the page's message event receives its text, not an
  // object.
  impl_->RunScript("window.postMessage(\"" + EscapeScriptString(jsonText) + "\", \"*\")");
}

bool TChrome::ConsoleReady() const {
  return impl_->loaded;
}

void TChrome::WriteConsoleLine(const std::string& text) {
  // Any thread: the web view is the main thread's.
  Loop()->Post([weak = std::weak_ptr<TImpl>(impl_), text] {
    if (auto self = weak.lock()) {
      // Traced only when it goes out now: a line waiting for the page would misstate the time.
      if (self->loaded) TraceBridge("console out", text);
      // Goes through RunScript, so it waits for the load. The wrapped console.warn then sends the
      // line back through kestroConsole, which gives the "console in" trace.
      self->RunScript("console.warn(\"" + EscapeScriptString(text) + "\")");
    }
  });
}

}  // namespace qx
