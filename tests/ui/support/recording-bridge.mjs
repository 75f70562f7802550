// A stand-in for the cockpit's headless bridge, for the page's browser tests: serves ui/
// on 127.0.0.1 behind a random token and speaks the bridge's WebSocket protocol
// (page -> native {"name","p1","p2"} JSON text frames; native -> page the JSON texts the
// desktop bridge posts). It records every call and can push messages into the page.
import http from "node:http";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";

const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};
const COOKIE = "qx_token";
const WS_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

function tokenOf(req, url) {
  const q = url.searchParams.get("token");
  if (q) return q;
  const m = /(?:^|;\s*)qx_token=([^;]+)/.exec(req.headers.cookie || "");
  return m ? decodeURIComponent(m[1]) : "";
}

function same(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && crypto.timingSafeEqual(x, y);
}

function frame(text) {
  const body = Buffer.from(text, "utf8");
  let head;
  if (body.length < 126) head = Buffer.from([0x81, body.length]);
  else if (body.length < 65536) {
    head = Buffer.alloc(4);
    head[0] = 0x81;
    head[1] = 126;
    head.writeUInt16BE(body.length, 2);
  } else {
    head = Buffer.alloc(10);
    head[0] = 0x81;
    head[1] = 127;
    head.writeBigUInt64BE(BigInt(body.length), 2);
  }
  return Buffer.concat([head, body]);
}

// Reads complete WebSocket frames (masked or not) off the buffer; answers [frames, rest].
export function readFrames(buf) {
  const frames = [];
  for (;;) {
    if (buf.length < 2) break;
    const op = buf[0] & 0x0f;
    const masked = (buf[1] & 0x80) !== 0;
    let len = buf[1] & 0x7f;
    let off = 2;
    if (len === 126) {
      if (buf.length < 4) break;
      len = buf.readUInt16BE(2);
      off = 4;
    } else if (len === 127) {
      if (buf.length < 10) break;
      len = Number(buf.readBigUInt64BE(2));
      off = 10;
    }
    const maskOff = off;
    if (masked) off += 4;
    if (buf.length < off + len) break;
    const data = Buffer.from(buf.subarray(off, off + len));
    if (masked) for (let i = 0; i < len; i++) data[i] ^= buf[maskOff + (i % 4)];
    frames.push({ op, fin: (buf[0] & 0x80) !== 0, data });
    buf = buf.subarray(off + len);
  }
  return [frames, buf];
}

export async function startRecordingBridge({ uiDir, port = 0 } = {}) {
  const token = crypto.randomBytes(18).toString("base64url");
  const root = path.resolve(uiDir);
  const calls = [];
  const sockets = new Set();
  const waiters = [];
  const handlers = new Map();
  const refused = [];

  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    if (!same(tokenOf(req, url), token)) {
      refused.push(url.pathname);
      res.writeHead(403, { "content-type": "text/plain" }).end("forbidden");
      return;
    }
    if (!url.pathname.startsWith("/ui/")) {
      res.writeHead(404).end();
      return;
    }
    const file = path.resolve(root, "." + decodeURIComponent(url.pathname.slice(3)));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    const headers = {
      "content-type": MIME[path.extname(file)] || "application/octet-stream",
      "cache-control": "no-store",
    };
    if (url.searchParams.get("token")) headers["set-cookie"] = `${COOKIE}=${token}; HttpOnly; SameSite=Strict; Path=/`;
    res.writeHead(200, headers).end(fs.readFileSync(file));
  });

  server.on("upgrade", (req, socket) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const origin = req.headers.origin;
    const ownOrigin = `http://127.0.0.1:${server.address().port}`;
    if (url.pathname !== "/bridge" || !same(tokenOf(req, url), token) || (origin && origin !== ownOrigin)) {
      refused.push(`upgrade ${url.pathname} ${origin || ""}`);
      socket.end("HTTP/1.1 403 Forbidden\r\n\r\n");
      return;
    }
    const accept = crypto.createHash("sha1").update(req.headers["sec-websocket-key"] + WS_GUID).digest("base64");
    socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
    sockets.add(socket);
    let buf = Buffer.alloc(0);
    let partial = [];
    socket.on("data", (chunk) => {
      let frames;
      [frames, buf] = readFrames(Buffer.concat([buf, chunk]));
      for (const f of frames) {
        if (f.op === 0x8) {
          socket.end(Buffer.from([0x88, 0]));
          sockets.delete(socket);
          return;
        }
        if (f.op === 0x9) {
          socket.write(Buffer.concat([Buffer.from([0x8a, f.data.length]), f.data]));
          continue;
        }
        if (f.op === 0x1 || f.op === 0x0) {
          partial.push(f.data);
          if (!f.fin) continue;
          const text = Buffer.concat(partial).toString("utf8");
          partial = [];
          onCall(JSON.parse(text));
        }
      }
    });
    socket.on("close", () => sockets.delete(socket));
    socket.on("error", () => sockets.delete(socket));
  });

  function onCall(call) {
    const c = { name: String(call.name), p1: call.p1 ?? "", p2: call.p2 ?? "", at: Date.now() };
    calls.push(c);
    const h = handlers.get(c.name);
    if (h) h(c, bridge);
    for (const w of waiters.slice()) {
      if (w.name === c.name && calls.filter((x) => x.name === c.name).length >= w.count) {
        waiters.splice(waiters.indexOf(w), 1);
        clearTimeout(w.timer);
        w.resolve(c);
      }
    }
  }

  await new Promise((resolve) => server.listen(port, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}`;

  const bridge = {
    token,
    calls,
    refused,
    base,
    pageUrl(route = "qxcockpit/home") {
      return `${base}/ui/index.html?token=${token}#/${route}`;
    },
    // Answers a page call as the cockpit would (e.g. InitialLoad -> push the documents).
    on(name, fn) {
      handlers.set(name, fn);
    },
    push(msg) {
      const text = typeof msg === "string" ? msg : JSON.stringify(msg);
      for (const s of sockets) s.write(frame(text));
    },
    get connections() {
      return sockets.size;
    },
    // Resolves with the count-th call of that name (counting all calls so far).
    waitForCall(name, { count = 1, timeout = 5000 } = {}) {
      const have = calls.filter((c) => c.name === name);
      if (have.length >= count) return Promise.resolve(have[count - 1]);
      return new Promise((resolve, reject) => {
        const w = { name, count, resolve };
        w.timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(w), 1);
          reject(new Error(`no ${name} call within ${timeout} ms; calls: ${calls.map((c) => c.name).join(", ")}`));
        }, timeout);
        waiters.push(w);
      });
    },
    async close() {
      for (const s of sockets) s.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
  return bridge;
}
