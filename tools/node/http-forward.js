'use strict';
// Forwarding one HTTP request to a database server, as the proxies in this folder do it: method,
// path with query, headers and body passed on, the answer streamed back (long polls included).
const http = require('http');

// Hop-by-hop headers: each side of a proxy manages its own connection.
const HOP = new Set(['connection', 'keep-alive', 'proxy-connection', 'upgrade']);

function copyHeaders(headers) {
  const out = {};
  for (const [k, v] of Object.entries(headers)) if (!HOP.has(k)) out[k] = v;
  return out;
}

function sendJson(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

// forward(req, res, body): body is the request's body when it was read already, else null (it is
// streamed). `name` prefixes the one line logged when the server cannot be reached.
function createForwarder(target, name) {
  const base = target.pathname.replace(/\/$/, '');
  const agent = new http.Agent({ keepAlive: true });
  return function forward(req, res, body) {
    if (res.destroyed || res.writableEnded) return;
    const headers = copyHeaders(req.headers);
    headers.host = target.host;
    const up = http.request(
      { host: target.hostname, port: target.port || 80, method: req.method, path: base + req.url, headers, agent },
      (answer) => {
        res.writeHead(answer.statusCode, answer.statusMessage, copyHeaders(answer.headers));
        answer.pipe(res);
        answer.on('error', () => res.destroy());
      },
    );
    // A server that cannot be reached (or breaks off) looks the same through the proxy: the
    // client's connection ends without an answer, as a refused connection would for it.
    up.on('error', (e) => {
      console.error(`${name}: ${req.method} ${req.url.split('?')[0]}: ${e.message}`);
      res.destroy();
      req.socket.destroy();
    });
    // A client that goes away ends its request upstream too (a long poll, a held write).
    res.on('close', () => {
      if (!res.writableFinished) up.destroy();
    });
    if (body) up.end(body);
    else req.pipe(up);
  };
}

module.exports = { createForwarder, copyHeaders, sendJson };
