// Both ways the page talks to the cockpit, in chromium: the desktop host's kestro.callback
// with window.postMessage, and the headless bridge's token and WebSocket rules.
import test from "node:test";
import http from "node:http";
import assert from "node:assert/strict";
import { startCockpit } from "../support/cockpit.mjs";
import { launch } from "../support/browser.mjs";
import { EN } from "../support/session.mjs";
import * as fx from "../support/fixtures.mjs";

// A WebSocket upgrade request as any local program could send it; answers the status.
function upgrade(url, origin) {
  return new Promise((resolve) => {
    const req = http.request(url, {
      headers: {
        Connection: "Upgrade", Upgrade: "websocket", Origin: origin,
        "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Version": "13",
      },
    });
    req.on("upgrade", (_res, socket) => {
      socket.destroy();
      resolve(101);
    });
    req.on("response", (res) => resolve(res.statusCode));
    req.on("error", () => resolve("error"));
    req.end();
  });
}

// What the desktop host runs for a message: window.postMessage("<escaped JSON>", "*").
function postScript(msg) {
  const json = JSON.stringify(msg);
  return `window.postMessage("${json.replaceAll("\\", "\\\\").replaceAll('"', '\\"')}", "*")`;
}

test("desktop host: kestro.callback gets the calls, window messages fill the page", async (t) => {
  const cockpit = await startCockpit(); // only serves the files here
  const browser = await launch({ width: 110, height: 1000 });
  t.after(async () => {
    await browser.close();
    await cockpit.close();
  });
  const { page } = browser;
  // The host's user script, injected before the page's own scripts.
  await page.addInitScript(() => {
    window.kestro = window.kestro || {};
    window.hostCalls = [];
    kestro.callback = (name, p1, p2) => window.hostCalls.push([name, p1, p2]);
  });
  await page.goto(cockpit.pageUrl("qxcockpit/home"));
  await page.waitForFunction(() => window.hostCalls.length > 0);
  assert.deepEqual(await page.evaluate(() => window.hostCalls), [["InitialLoad", "", ""]]);
  assert.equal(cockpit.connections, 0, "no socket in the desktop");

  for (const m of [...fx.initialLoad(), { _commit: "setTexts", _value: EN }]) await page.evaluate(postScript(m));
  const tricky = 'Job "A" \\ B <i>x</i>';
  await page.evaluate(postScript({ ...fx.status(tricky), _commit: "cockpit/LoadStatus" }));
  await page.waitForFunction((v) => document.querySelector("[data-testid=job-name]").textContent === v, tricky);

  await page.getByTestId("transfer-upper").click();
  await page.evaluate(postScript({ _event: "MessageBox", _value: "Error calling server function: GetConfig" }));
  await page.waitForFunction(() => document.querySelector("[data-testid=message-text]").textContent.startsWith("Error calling"));
  await page.getByRole("button", { name: "OK" }).click();
  // Posted messages arrive as events after the script that posts them.
  await page.evaluate(postScript({ _commit: "cockpit/SetIsLoading", _value: "true" }));
  await page.waitForSelector("[data-testid=loading]:not([hidden])");
  await page.evaluate(postScript({ _commit: "cockpit/SetIsLoading", _value: "false" }));
  await page.waitForSelector("[data-testid=loading]", { state: "hidden" });
  assert.deepEqual(await page.evaluate(() => window.hostCalls.map((c) => c[0])), ["InitialLoad", "TransferUpper"]);
  assert.equal(await page.getByTestId("offline").isVisible(), false);
  assert.deepEqual(browser.errors, []);
});

test("headless bridge: nothing without the token; the socket only from the page's origin", async (t) => {
  const cockpit = await startCockpit();
  const browser = await launch({ width: 110, height: 1000 });
  t.after(async () => {
    await browser.close();
    await cockpit.close();
  });
  const base = new URL(cockpit.pageUrl()).origin;
  for (const url of [`${base}/ui/index.html`, `${base}/ui/index.html?token=wrong`, `${base}/ui/js/main.js`]) {
    const res = await fetch(url);
    assert.equal(res.status, 403, url);
  }
  const { page } = browser;
  await page.goto(cockpit.pageUrl("qxcockpit/home"));
  await cockpit.waitForCall("InitialLoad");
  // A socket without the token, or from another origin, is refused.
  const opened = await page.evaluate(async () => {
    const tryOpen = (url) => new Promise((resolve) => {
      const ws = new WebSocket(url);
      ws.onopen = () => resolve(true);
      ws.onerror = () => resolve(false);
    });
    return tryOpen(`ws://${location.host}/bridge?token=nope`);
  });
  assert.equal(opened, false);
  const cases = [
    [`${base}/bridge?token=${cockpit.token}`, base, 101],
    [`${base}/bridge?token=${cockpit.token}`, "http://evil.example", 403],
    [`${base}/bridge`, base, 403],
    [`${base}/elsewhere?token=${cockpit.token}`, base, 403],
  ];
  for (const [url, origin, want] of cases) assert.equal(await upgrade(url, origin), want, `${url} from ${origin}`);

  // The connection drops: the page says so, and reloads everything when it is back.
  cockpit.push({ _commit: "setTexts", _value: EN });
  await cockpit.close();
  await page.waitForSelector("[data-testid=offline]:not([hidden])");
  assert.equal(await page.getByTestId("offline").textContent(), "No connection to the cockpit");
});
