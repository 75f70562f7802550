// The settings window in chromium: configuration fields, folders, program buttons, aliases
// with the alias test, Save and Close, as the cockpit receives them.
import test from "node:test";
import assert from "node:assert/strict";
import { openPage } from "../support/session.mjs";
import * as fx from "../support/fixtures.mjs";

test("settings round trip", async (t) => {
  const s = await openPage({ route: "qxcockpit/settings", width: 1200, height: 750 });
  const { page, cockpit } = s;
  t.after(() => s.close());
  const field = (id) => page.locator(`[data-field="${id}"]`);

  await t.test("shows the configuration", async () => {
    assert.equal(await field("transparency").inputValue(), "65");
    assert.equal(await field("sheet_counter_ip").inputValue(), "10.0.0.9");
    assert.equal(await field("orientation").inputValue(), "vertical");
    assert.equal(await field("sheet_counter_enabled").isChecked(), true);
    assert.equal(await field("folder-0").inputValue(), "/srv/scans/itx");
    assert.equal(await field("alias-from-0").inputValue(), "CYAN");
    assert.equal(await field("rule-rule-0").inputValue(), "SPOT |x| C");
    // The whole form in one picture: the footer stays in the flow for it.
    await page.evaluate(() => (document.querySelector(".footer").style.position = "static"));
    await s.screenshot("settings", { fullPage: true });
    await page.evaluate(() => (document.querySelector(".footer").style.position = ""));
  });

  await t.test("start at login: asked for on opening, switched at once, not part of Save", async () => {
    assert.equal((await cockpit.waitForCall("Autostart")).p1, "status");
    assert.equal(await field("autostart").isChecked(), false);
    await s.push({ enabled: true, _commit: "cockpit/LoadAutostart" });
    assert.equal(await field("autostart").isChecked(), true);
    await field("autostart").uncheck();
    assert.equal((await cockpit.waitForCall("Autostart", { count: 2 })).p1, "off");
    assert.equal(cockpit.calls.some((c) => c.name === "SaveSettings"), false);
  });

  await t.test("a bad number blocks Save and says why", async () => {
    await field("transparency").fill("abc");
    assert.equal(await field("transparency").getAttribute("aria-invalid"), "true");
    await page.getByTestId("save").click();
    assert.match(await page.getByTestId("settings-message").textContent(), /Not saved: A number is needed/);
    assert.equal(cockpit.calls.some((c) => c.name === "SaveSettings"), false);
    await field("transparency").fill("70");
  });

  await t.test("folders: add through the cockpit's picker, browse, scan type", async () => {
    await page.getByTestId("add-folder").click();
    await cockpit.waitForCall("AddNewFolder");
    await s.push({ path: "/mnt/eXact/LogFiles", _action: "cockpit/NewSourceFolder" });
    assert.equal(await field("folder-1").inputValue(), "/mnt/eXact/LogFiles");
    await field("folder-type-1").selectOption("XRite XML");
    await field("folder-sub-1").check();
    await page.locator(".row.folder").nth(0).getByRole("button", { name: "Browse" }).click();
    const pick = await cockpit.waitForCall("FolderBrowserDialogVarde");
    assert.equal(pick.p1, "folder-0");
    await s.push({ field: "folder-0", value: "/srv/scans/itx2", _action: "FolderBrowseSuccess" });
    assert.equal(await field("folder-0").inputValue(), "/srv/scans/itx2");
  });

  await t.test("program buttons: add through the cockpit, edit", async () => {
    await page.getByTestId("add-program").click();
    await cockpit.waitForCall("AddNewAppButton");
    await field("button-title-0").fill("Viewer – main");
  });

  await t.test("aliases and the alias test", async () => {
    await page.getByTestId("add-alias").click();
    await field("alias-from-2").fill("Spot 185 C");
    await field("alias-to-2").fill("Pantone 185 C");
    await page.locator("#alias-test-input").fill("spot 185 c");
    await page.getByTestId("alias-test").click();
    const call = await cockpit.waitForCall("RunManualAliasTest");
    assert.equal(call.p1, "spot 185 c");
    const doc = JSON.parse(call.p2);
    assert.equal(doc["Spot 185 C"], "Pantone 185 C", "the test runs on the aliases as edited");
    assert.equal(doc._id, "aliases");
    await s.push({ result: "Pantone 185 C", _action: "cockpit/ResultFromAliasTest" });
    assert.equal(await page.getByTestId("alias-result").textContent(), "Pantone 185 C");
  });

  await t.test("Save sends the configuration and the aliases; Close cancels the window", async () => {
    await field("transfer_upper_text").fill("Upper OK");
    await field("reverse_back").check();
    await field("dpi_scaling_factor").fill("1,5");
    await page.getByTestId("save").click();
    const call = await cockpit.waitForCall("SaveSettings");
    const sent = JSON.parse(call.p1);
    assert.deepEqual(Object.keys(sent), ["currentConfig", "aliasDoc"]);
    const c = sent.currentConfig;
    assert.equal(c._id, "config-cockpit");
    assert.equal(c._rev, "3-abc");
    assert.equal(c.transparency, 70);
    assert.equal(c.dpi_scaling_factor, 1.5);
    assert.equal(c.transfer_upper_text, "Upper OK");
    assert.equal(c.reverse_back, true);
    assert.deepEqual(c.folders, [
      { FolderPath: "/srv/scans/itx2", ScanType: "SVF", ScanSubfolders: false },
      { FolderPath: "/mnt/eXact/LogFiles", ScanType: "XRite XML", ScanSubfolders: true },
    ]);
    assert.equal(c.buttons[0].restore_title, "Viewer – main");
    assert.equal(sent.aliasDoc["-dynamic"]["SPOT |x| C"].prefix, "P");
    assert.equal(await page.getByTestId("settings-message").textContent(), "Saved");

    // The cockpit sends the saved configuration back: the page shows it.
    await s.push({ ...fx.config({ _rev: "4-def", transparency: 70 }), _commit: "cockpit/LoadSettings" });
    assert.equal(await field("transparency").inputValue(), "70");
    await page.getByTestId("cancel").click();
    await cockpit.waitForCall("CancelWindow");
    assert.deepEqual(s.errors, []);
  });
});
