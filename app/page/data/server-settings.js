// The settings the server keeps for the signed-in account: today only whether
// idle boards are archived automatically. A change shows at once and goes back,
// with a message, when the server refuses it.

import { paths } from "./api.js";
import { messageOr } from "./transport.js";

const READ_FAILED = "The setting could not be read.";
const SAVE_FAILED = "The setting could not be saved.";

export function createServerSettings({ transport, features = null, onChange = () => {} } = {}) {
  const entry = { status: "idle", autoArchiveBoards: true, error: "" };
  let reading = false;
  // Counts the person's changes, so that a read sent before one cannot undo it on screen.
  let changes = 0;

  async function read() {
    if (reading) return;
    reading = true;
    entry.status = "loading";
    const began = changes;
    try {
      const answer = await transport.request(paths.settings());
      if (changes === began) entry.autoArchiveBoards = answer?.autoArchiveBoards !== false;
      entry.status = "ready";
      entry.error = "";
    } catch (error) {
      if (features?.missing?.("settings", error)) {
        entry.status = "unavailable";
        entry.error = "";
      } else {
        entry.status = "error";
        entry.error = messageOr(error, READ_FAILED);
      }
    } finally {
      reading = false;
    }
    onChange();
  }

  function state() {
    return entry;
  }

  function ensure() {
    if (entry.status === "idle" || entry.status === "error") read();
    return entry;
  }

  async function setAutoArchive(value) {
    changes += 1;
    const before = entry.autoArchiveBoards;
    const wanted = Boolean(value);
    entry.autoArchiveBoards = wanted;
    entry.error = "";
    onChange();
    try {
      const answer = await transport.request(paths.settings(), {
        method: "PATCH",
        body: { autoArchiveBoards: wanted },
      });
      entry.autoArchiveBoards = answer?.autoArchiveBoards !== false;
    } catch (error) {
      entry.autoArchiveBoards = before;
      entry.error = messageOr(error, SAVE_FAILED);
    }
    onChange();
  }

  return { state, ensure, setAutoArchive };
}
