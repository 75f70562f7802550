// The one way between page and native side. In the desktop the host defines
// kestro.callback(name, p1, p2) and posts messages into the window; served by the headless
// bridge the same traffic runs over a WebSocket: page -> native {"name","p1","p2"} as JSON
// text, native -> page the JSON text the desktop would post. InitialLoad is called after
// every load (and after every reconnect of the socket): all state arrives by messages.

import { Op } from "./protocol.js";

export const SOCKET_PATH = "/bridge";
// Served by the headless bridge: a support package built for the request, as a download.
export const SUPPORT_PACKAGE_PATH = "/support-package";
const RECONNECT_MS = 2000;

// Operation parameters are texts; objects and arrays travel as their JSON text.
export function paramText(p) {
  if (p === undefined || p === null) return "";
  if (typeof p === "string") return p;
  return JSON.stringify(p);
}

export function socketUrl(location) {
  const token = new URLSearchParams(location.search || "").get("token") || "";
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  return `${scheme}//${location.host}${SOCKET_PATH}?token=${encodeURIComponent(token)}`;
}

export function supportPackageUrl(location) {
  const token = new URLSearchParams(location.search || "").get("token") || "";
  return `${location.protocol}//${location.host}${SUPPORT_PACKAGE_PATH}?token=${encodeURIComponent(token)}`;
}

export function createBridge({
  store,
  win = globalThis,
  WebSocketImpl = globalThis.WebSocket,
  location = win.location,
  setTimer = (fn, ms) => setTimeout(fn, ms),
} = {}) {
  const host = win.kestro && typeof win.kestro.callback === "function" ? win.kestro : null;
  const mode = host ? "desktop" : "socket";
  const connectionListeners = new Set();
  let socket = null;
  let open = false;
  let queue = [];
  let stopped = false;
  let wasOpen = false;

  function setOpen(v) {
    open = v;
    for (const fn of connectionListeners) fn(v);
  }

  function send(name, p1, p2) {
    const frame = JSON.stringify({ name, p1, p2 });
    if (open && socket) socket.send(frame);
    // Calls made while the page is first connecting wait for the socket; after a lost
    // connection they are dropped: a transfer must not fire minutes after it was pressed.
    else if (!wasOpen) queue.push(frame);
    else console.warn(`${name} not sent: no connection to the cockpit`);
  }

  function connect() {
    if (stopped || !WebSocketImpl || !location || !location.host) {
      setOpen(false);
      return;
    }
    try {
      socket = new WebSocketImpl(socketUrl(location));
    } catch {
      setTimer(connect, RECONNECT_MS);
      return;
    }
    socket.onopen = () => {
      wasOpen = true;
      setOpen(true);
      // A fresh connection may have missed messages: ask for everything again first.
      socket.send(JSON.stringify({ name: Op.InitialLoad, p1: "", p2: "" }));
      const pending = queue.filter((f) => JSON.parse(f).name !== Op.InitialLoad);
      queue = [];
      for (const f of pending) socket.send(f);
    };
    socket.onmessage = (ev) => store.apply(ev.data);
    socket.onclose = () => {
      socket = null;
      setOpen(false);
      if (!stopped) setTimer(connect, RECONNECT_MS);
    };
    socket.onerror = () => {};
  }

  const bridge = {
    mode,
    get connected() {
      return mode === "desktop" || open;
    },
    call(name, p1, p2) {
      const a = paramText(p1);
      const b = paramText(p2);
      if (host) {
        try {
          host.callback(name, a, b);
        } catch (e) {
          console.error(`${name} failed:`, e);
        }
      } else {
        send(name, a, b);
      }
    },
    onConnection(fn) {
      connectionListeners.add(fn);
      return () => connectionListeners.delete(fn);
    },
    start() {
      if (win.addEventListener) {
        win.addEventListener("message", (ev) => {
          if (ev.source && ev.source !== win) return; // only the host's own posts
          store.apply(ev.data);
        });
      }
      if (host) bridge.call(Op.InitialLoad);
      else connect();
    },
    stop() {
      stopped = true;
      if (socket) socket.close();
    },
  };
  return bridge;
}
