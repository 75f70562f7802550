// The one way between page and native side. In the desktop the host defines
// kestro.callback(name, p1, p2) and posts messages into the window; served by the headless
// bridge the same traffic runs over a WebSocket: page -> native {"name","p1","p2"} as JSON
// text, native -> page the JSON text the desktop would post. InitialLoad is called after
// every load (and after every reconnect of the socket): all state arrives by messages.

import { Op } from "./protocol.js";

/** @typedef {import("./store.js").Store} Store */
/** @typedef {import("./protocol.js").OpName} OpName */
/** What the desktop host defines in the page. @typedef {{callback: (name: string, p1: string, p2: string) => void}} Host */
/** The parts of a location the bridge reads. @typedef {{protocol: string, host: string, search?: string}} PageLocation */
/**
 * The window the bridge lives in (a fake one in the unit tests).
 * @typedef {object} BridgeWindow
 * @property {Host} [kestro] the desktop host's callback
 * @property {PageLocation} [location]
 * @property {(type: "message", fn: (ev: {data: unknown, source?: unknown}) => void) => void} [addEventListener]
 */
/** What the bridge needs of a WebSocket (the socket of the headless bridge). @typedef {{send(text: string): void, close(): void, onopen: any, onmessage: any, onclose: any, onerror: any}} Socket */

export const SOCKET_PATH = "/bridge";
// Served by the headless bridge: a support package built for the request, as a download.
export const SUPPORT_PACKAGE_PATH = "/support-package";
// Served by the headless bridge: a file the cockpit makes for the request (what: "report-pdf",
// "cgats"; id: the job or measurement it is made of), as a download.
export const DOWNLOAD_PATH = "/download";
const RECONNECT_MS = 2000;

// Operation parameters are texts; objects and arrays travel as their JSON text.
/**
 * @param {unknown} p
 * @returns {string}
 */
export function paramText(p) {
  if (p === undefined || p === null) return "";
  if (typeof p === "string") return p;
  return JSON.stringify(p);
}

/**
 * @param {PageLocation} location
 * @returns {string}
 */
export function socketUrl(location) {
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  return `${scheme}//${location.host}${SOCKET_PATH}?token=${encodeURIComponent(pageToken(location))}`;
}

/**
 * @param {PageLocation} location
 * @returns {string}
 */
export function supportPackageUrl(location) {
  return `${location.protocol}//${location.host}${SUPPORT_PACKAGE_PATH}?token=${encodeURIComponent(pageToken(location))}`;
}

/**
 * @param {PageLocation} location
 * @param {string} what the kind of file ("report-pdf", "cgats")
 * @param {string} id what it is made of
 * @returns {string}
 */
export function downloadUrl(location, what, id) {
  const query = new URLSearchParams({ what, id, token: pageToken(location) });
  return `${location.protocol}//${location.host}${DOWNLOAD_PATH}?${query}`;
}

/**
 * The token the page's own address carries.
 * @param {PageLocation} location
 */
function pageToken(location) {
  return new URLSearchParams(location.search || "").get("token") || "";
}

/** @typedef {ReturnType<typeof createBridge>} Bridge */
/**
 * @param {object} options
 * @param {Store} options.store where the cockpit's messages go
 * @param {BridgeWindow} [options.win]
 * @param {(new (url: string) => Socket) | null} [options.WebSocketImpl]
 * @param {PageLocation} [options.location]
 * @param {(fn: () => void, ms: number) => unknown} [options.setTimer]
 */
export function createBridge({
  store,
  win = globalThis,
  WebSocketImpl = globalThis.WebSocket,
  location = win.location,
  setTimer = (fn, ms) => setTimeout(fn, ms),
}) {
  const host = win.kestro && typeof win.kestro.callback === "function" ? win.kestro : null;
  const mode = host ? "desktop" : "socket";
  /** @type {Set<(up: boolean) => void>} */
  const connectionListeners = new Set();
  /** @type {Socket | null} */
  let socket = null;
  let open = false;
  /** @type {string[]} */
  let queue = [];
  let stopped = false;
  let wasOpen = false;

  /** @param {boolean} v */
  function setOpen(v) {
    open = v;
    for (const fn of connectionListeners) fn(v);
  }

  /**
   * @param {OpName} name
   * @param {string} p1
   * @param {string} p2
   */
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
    /** @type {Socket} */
    let ws;
    try {
      ws = new WebSocketImpl(socketUrl(location));
    } catch {
      setTimer(connect, RECONNECT_MS);
      return;
    }
    socket = ws;
    ws.onopen = () => {
      wasOpen = true;
      setOpen(true);
      // A fresh connection may have missed messages: ask for everything again first.
      ws.send(JSON.stringify({ name: Op.InitialLoad, p1: "", p2: "" }));
      const pending = queue.filter((f) => JSON.parse(f).name !== Op.InitialLoad);
      queue = [];
      for (const f of pending) ws.send(f);
    };
    ws.onmessage = (/** @type {{data: unknown}} */ ev) => store.apply(ev.data);
    ws.onclose = () => {
      socket = null;
      setOpen(false);
      if (!stopped) setTimer(connect, RECONNECT_MS);
    };
    ws.onerror = () => {};
  }

  const bridge = {
    mode,
    get connected() {
      return mode === "desktop" || open;
    },
    /**
     * Calls one of the cockpit's operations; parameters go as texts.
     * @param {OpName} name
     * @param {unknown} [p1]
     * @param {unknown} [p2]
     */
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
    /**
     * @param {(up: boolean) => void} fn hears whether the socket is open
     * @returns {() => boolean} ends the subscription
     */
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
