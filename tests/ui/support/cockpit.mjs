// The one place where the browser tests get "the cockpit": today the recording bridge of
// this folder. To run them against the real program, start `qxcockpit --headless` here
// (with a test database server), read the page address it prints, and give back the same
// interface: pageUrl(route), waitForCall(name), push(message), calls, close().
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startRecordingBridge } from "./recording-bridge.mjs";

export const UI_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../ui");

export async function startCockpit() {
  return startRecordingBridge({ uiDir: UI_DIR });
}
