// The page against the real cockpit: `qxcockpit --headless` with a database server of its own,
// a watched folder and the press-side simulator, in Debian's chromium.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { startRealCockpit, eventually, TOP } from "../support/cockpit.mjs";
import { launch, artifactsDir } from "../support/browser.mjs";

const SAMPLE = path.join(TOP, "tests/data/scans/job_front.svf");

// A WebSocket upgrade request as any local program could send it; answers the status.
function upgrade(url, origin) {
  return new Promise((resolve) => {
    const headers = {
      Connection: "Upgrade", Upgrade: "websocket",
      "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Version": "13",
    };
    if (origin) headers.Origin = origin;
    const req = http.request(url, { headers });
    req.on("upgrade", (_res, socket) => {
      socket.destroy();
      resolve(101);
    });
    req.on("response", (res) => {
      res.resume();
      resolve(res.statusCode);
    });
    req.on("error", () => resolve("error"));
    req.end();
  });
}

const state = (page, fn) => page.evaluate(fn);

test("the real cockpit: page, scan, transfer, settings, alias test, support package, bridge rules", async (t) => {
  // The support package's working folders go here.
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "qx-cockpit-tmp-"));
  const listed = "/opt/press/viewer";
  const cockpit = await startRealCockpit({
    pressSim: true,
    config: { transfer_upper_text: "Upper units", transfer_lower_text: "Lower units" },
    extraEnv: { TMPDIR: tmp },
    beforeStart(env) {
      fs.mkdirSync(path.join(env.XDG_CONFIG_HOME, "qxcockpit"), { recursive: true });
      fs.writeFileSync(path.join(env.XDG_CONFIG_HOME, "qxcockpit/programs"), `# the shop's programs\n${listed}\n`);
    },
  });
  let browser;
  t.after(async () => {
    if (browser) await browser.close();
    await cockpit.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  });
  browser = await launch({ width: 110, height: 1000 });
  const { page } = browser;

  await t.test("the page loads and InitialLoad fills it with the configuration", async () => {
    await page.goto(cockpit.pageUrl("qxcockpit/home"));
    await page.waitForFunction(() => globalThis.qxCockpit?.store.state.texts.Front === "Front", null, { timeout: 15000 });
    await page.waitForFunction(() => globalThis.qxCockpit.store.state.config._id === "config-cockpit");
    const config = await state(page, () => globalThis.qxCockpit.store.state.config);
    assert.equal(config.transfer_upper_text, "Upper units");
    assert.equal(config.folders[0].FolderPath, cockpit.scans);
    assert.equal(await page.getByTestId("transfer-upper").textContent(), "Upper units");
    assert.equal((await state(page, () => globalThis.qxCockpit.store.state.press)).keys, 28);
    assert.equal(await page.getByTestId("offline").isVisible(), false);
  });

  await t.test("a scan dropped into the watched folder shows in the home view", async () => {
    fs.copyFileSync(SAMPLE, path.join(cockpit.scans, "job_front.svf"));
    await page.waitForFunction(
      () => document.querySelector("[data-testid=job-name]").textContent === "J16-0815 Catalogue",
      null, { timeout: 20000 });
    await page.waitForFunction(() => (globalThis.qxCockpit.store.state.measurement.front.Patches || []).length > 0, null, { timeout: 15000 });
    const measurement = await state(page, () => globalThis.qxCockpit.store.state.measurement.front);
    const stored = await cockpit.db("GET", "ostrel-cockpit-scans/measurement_12");
    assert.equal(stored.status, 200);
    assert.equal(stored.body.JobName, "J16-0815 Catalogue");
    assert.equal(stored.body.Patches.length, 192);
    assert.equal(measurement._id, "measurement_12");
    assert.equal(measurement.Patches.length, 192);
    // The simulated closed-loop program answered the cockpit's "ScanReceived".
    const ids = await eventually(async () => {
      const all = await cockpit.commandIds();
      return all.some((id) => /^QXCockpit_.*_KeysUpdated$/.test(id)) && all;
    }, { what: "the simulator's KeysUpdated" });
    assert.ok(ids.some((id) => /^QXLoop_\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}_ScanReceived$/.test(id)), ids.join(" "));
    await page.waitForFunction(() => document.querySelector("[data-testid=status-front]").textContent !== "", null, { timeout: 15000 });
    assert.equal(fs.existsSync(path.join(cockpit.scans, "job_front.svf")), false, "the scan was taken over");
    await page.waitForTimeout(600); // the new-data flash ends
    await page.screenshot({ path: path.join(artifactsDir(), "real-cockpit-home.png") });
  });

  await t.test("the transfer button reaches the cockpit as TransferUpper", async () => {
    const before = await cockpit.commandIds();
    await page.getByTestId("transfer-upper").click();
    // The cockpit waits for the other button (transfer-together window), then tells the
    // closed-loop program.
    const id = await eventually(async () => (await cockpit.commandIds()).find((x) => !before.includes(x) && /^QXLoop_.*_UpdateUnits_Upper$/.test(x)),
      { what: "the QXLoop UpdateUnits_Upper command" });
    assert.match(id, /^QXLoop_\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}_UpdateUnits_Upper$/);
    // The simulator answers KeysUpdated_Upper: the page shows the transfer as done.
    await page.waitForSelector("[data-testid=transfer-upper].done", { timeout: 15000 });
  });

  let settings;
  const field = (id) => settings.locator(`[data-field="${id}"]`);
  await t.test("the settings round trip saves config-cockpit", async () => {
    settings = await browser.context.newPage();
    await settings.setViewportSize({ width: 1200, height: 750 });
    await settings.goto(cockpit.pageUrl("qxcockpit/settings"));
    await settings.waitForFunction(() => globalThis.qxCockpit?.store.state.config._id === "config-cockpit", null, { timeout: 15000 });
    assert.equal(await field("transfer_upper_text").inputValue(), "Upper units");
    // The programs the buttons may start, read-only, from this machine's list.
    assert.equal(await settings.getByTestId("program-list-path").textContent(), path.join(cockpit.env.XDG_CONFIG_HOME, "qxcockpit/programs"));
    assert.deepEqual(await settings.locator("[data-testid=program-list] li").allTextContents(), [listed]);
    await field("transfer_upper_text").fill("Top side");
    await field("transparency").fill("40");
    await settings.getByTestId("save").click();
    const saved = await eventually(async () => {
      const r = await cockpit.db("GET", "ostrel-central/config-cockpit");
      return r.body.transfer_upper_text === "Top side" && r.body;
    }, { what: "the saved configuration" });
    assert.equal(saved.transparency, 40);
    assert.equal(saved.folders[0].FolderPath, cockpit.scans);
    // Every page gets the saved configuration.
    await page.waitForFunction(() => document.querySelector("[data-testid=transfer-upper]").textContent === "Top side", null, { timeout: 15000 });
  });

  // Without a window the alias test's answer goes to every page, the settings page included.
  await t.test("the alias test answers", async () => {
      await settings.getByTestId("add-alias").click();
      const rows = await settings.locator("[data-field^=alias-from-]").count();
      await field(`alias-from-${rows - 1}`).fill("Spot 185 C");
      await field(`alias-to-${rows - 1}`).fill("PANTONE 185 C");
      await settings.locator("#alias-test-input").fill("Spot 185 C");
      await settings.getByTestId("alias-test").click();
      await settings.waitForFunction(() => document.querySelector("[data-testid=alias-result]").textContent !== "", null, { timeout: 15000 });
      assert.equal(await settings.getByTestId("alias-result").textContent(), "PANTONE 185 C");
      await settings.close();
  });

  await t.test("More, Export support package: a download behind the token, no working folder left", async () => {
    await page.getByTestId("more").click();
    const download = page.waitForEvent("download", { timeout: 60000 });
    await page.getByRole("button", { name: "Export support package" }).click();
    const file = await download;
    assert.match(file.suggestedFilename(), /^qxcockpit-support-\d{8}-\d{6}\.zip$/);
    const zip = path.join(tmp, "downloaded.zip");
    await file.saveAs(zip);
    const entries = execFileSync("unzip", ["-Z1", zip], { encoding: "utf8" }).split("\n");
    for (const entry of ["log/", "press-halden.json", "ostrel-cockpit-scans.couch", "ostrel-central.couch", "ostrel-commands.couch"]) {
      assert.ok(entries.includes(entry), `${entry} in ${entries.join(" ")}`);
    }
    assert.deepEqual(fs.readdirSync(tmp).filter((n) => n.startsWith("qxcockpit-package-")), []);
    for (const url of [`${cockpit.base}/support-package`, `${cockpit.base}/support-package?token=wrong`]) {
      const res = await fetch(url);
      assert.equal(res.status, 403, url);
    }
    const res = await fetch(`${cockpit.base}/support-package?token=${cockpit.token}`);
    assert.equal(res.status, 200);
    assert.equal(res.headers.get("content-type"), "application/zip");
    assert.match(res.headers.get("content-disposition"), /^attachment; filename="qxcockpit-support-/);
    assert.equal(Buffer.from(await res.arrayBuffer()).subarray(0, 2).toString(), "PK");
    assert.deepEqual(fs.readdirSync(tmp).filter((n) => n.startsWith("qxcockpit-package-")), []);
  });

  await t.test("the bridge refuses requests without the token and sockets from other origins", async () => {
    for (const url of [`${cockpit.base}/ui/index.html`, `${cockpit.base}/ui/index.html?token=wrong`, `${cockpit.base}/ui/js/main.js`, `${cockpit.base}/ui/../../etc/passwd?token=${cockpit.token}`]) {
      const res = await fetch(url);
      assert.notEqual(res.status, 200, url);
      assert.doesNotMatch(await res.text(), /<html|root:/i, url);
    }
    const bridge = `${cockpit.base}/bridge?token=${cockpit.token}`;
    assert.equal(await upgrade(bridge, cockpit.base), 101);
    assert.equal(await upgrade(bridge, "http://evil.example"), 403);
    assert.equal(await upgrade(bridge, undefined), 403);
    assert.equal(await upgrade(`${cockpit.base}/bridge`, cockpit.base), 403);
    // A page of another origin on this machine cannot open the socket, even knowing the token;
    // the cockpit's own page can.
    const other = http.createServer((_req, res) => res.writeHead(200, { "content-type": "text/html" }).end("<!doctype html><title>other</title>"));
    await new Promise((resolve) => other.listen(0, "127.0.0.1", resolve));
    t.after(() => other.close());
    const tryOpen = (p) => p.evaluate(async (url) => new Promise((resolve) => {
      const ws = new WebSocket(url.replace("http:", "ws:"));
      ws.onopen = () => {
        ws.close();
        resolve(true);
      };
      ws.onerror = () => resolve(false);
    }), bridge);
    const foreign = await browser.context.newPage();
    await foreign.goto(`http://127.0.0.1:${other.address().port}/`);
    assert.equal(await tryOpen(foreign), false);
    await foreign.close();
    assert.equal(await tryOpen(page), true);
    assert.deepEqual(browser.errors.filter((e) => !/WebSocket|403|Failed to load/.test(e)), []);
  });

  // Every 127.0.0.1 port is the same site for the browser, so the cookie goes along with a frame
  // of another port's page (an HTML attachment in the local database, say): the cockpit must not
  // load in it, and a document that was not given the token never opens the socket by the cookie.
  await t.test("no page of another port can frame the cockpit or use its cookie", async () => {
    const framer = http.createServer((_req, res) => res.writeHead(200, { "content-type": "text/html" })
      .end(`<!doctype html><title>framer</title><iframe id="f" src="${cockpit.base}/ui/index.html#/qxcockpit/home"></iframe>`));
    await new Promise((resolve) => framer.listen(0, "127.0.0.1", resolve));
    t.after(() => framer.close());
    const other = await browser.context.newPage();
    await other.goto(`http://127.0.0.1:${framer.address().port}/`);
    await new Promise((r) => setTimeout(r, 2500));
    for (const frame of other.frames().filter((f) => f !== other.mainFrame())) {
      const inside = await frame.evaluate(() => ({ cockpit: !!globalThis.qxCockpit, connected: !!globalThis.qxCockpit?.bridge.connected }))
        .catch(() => ({ cockpit: false, connected: false }));
      assert.deepEqual(inside, { cockpit: false, connected: false }, `frame ${frame.url()}`);
    }
    await other.close();

    // The cockpit's own address without the token: the files come with the cookie, the socket not.
    const cookieOnly = await browser.context.newPage();
    await cookieOnly.goto(`${cockpit.base}/ui/index.html#/qxcockpit/home`);
    await cookieOnly.waitForFunction(() => !!globalThis.qxCockpit, null, { timeout: 15000 });
    await new Promise((r) => setTimeout(r, 2500));
    assert.equal(await cookieOnly.evaluate(() => globalThis.qxCockpit.bridge.connected), false);
    await cookieOnly.close();
    browser.errors.length = 0;
  });

  await t.test("the page served as http://localhost:PORT connects", async () => {
    const local = await browser.context.newPage();
    await local.goto(cockpit.pageUrl("qxcockpit/home").replace("//127.0.0.1:", "//localhost:"));
    await local.waitForFunction(() => globalThis.qxCockpit?.bridge.connected === true, null, { timeout: 15000 });
    await local.close();
  });

  await t.test("Close from the press side ends the cockpit in order", async () => {
    await cockpit.send("Close");
    const { code } = await Promise.race([cockpit.exited, new Promise((_, reject) => setTimeout(() => reject(new Error("the cockpit did not end")), 20000))]);
    assert.equal(code, 0, cockpit.stderr);
    await page.waitForSelector("[data-testid=offline]:not([hidden])", { timeout: 10000 });
  });
});
