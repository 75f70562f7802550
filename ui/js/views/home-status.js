// The status texts the cockpit sends (per side, and the job's archive and linearization) as a
// lamp and the operator's text.
import { T } from "../texts.js";

/**
 * @param {unknown} code the cockpit's status text (a command name, "Pending" or "")
 * @returns {{lamp: string, text: string, raw?: boolean}} raw: the code itself, not a text key
 */
export function statusView(code) {
  const c = typeof code === "string" ? code : "";
  if (c === "") return { lamp: "idle", text: T("Waiting for scan") };
  if (c === "Pending") return { lamp: "pending", text: T("Processing scan") };
  if (c.startsWith("KeysNotUpdated")) return { lamp: "bad", text: T("Keys not updated") };
  if (c.startsWith("KeysUpdated")) return { lamp: "ok", text: T("Keys updated") };
  if (c.startsWith("NothingToTransfer")) return { lamp: "idle", text: T("Not sent: no scan of this side yet") };
  if (c.startsWith("ValidScanData")) return { lamp: "valid", text: T("Scan accepted") };
  if (c === "Archive_OK") return { lamp: "ok", text: T("Archived") };
  if (c === "Archive_NOTOK") return { lamp: "bad", text: T("Archive failed") };
  if (c === "Linearize_OK") return { lamp: "ok", text: T("Linearized") };
  if (c === "Linearize_NOTOK") return { lamp: "bad", text: T("Linearization failed") };
  return { lamp: "idle", text: c, raw: true };
}
