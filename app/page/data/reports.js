// A board's report for a number of weeks, read on demand and again whenever the
// board's last change moves. Each board and period is its own entry.

import { paths } from "./api.js";

export function createReportLoader({ transport, features = null, onChange = () => {} } = {}) {
  const entries = new Map();

  async function read(boardId, weeks, entry) {
    try {
      entry.report = await transport.request(paths.report(boardId, weeks));
      entry.status = "ready";
      entry.error = null;
    } catch (error) {
      entry.status = features?.missing?.("report", error) ? "unavailable" : "error";
      entry.error = error;
    }
    onChange();
  }

  function get(boardId, weeks, stamp = "") {
    const key = JSON.stringify([String(boardId), String(weeks)]);
    const old = entries.get(key);
    if (old && (old.stamp === stamp || old.status === "unavailable")) return old;
    const entry = {
      stamp,
      status: old?.status === "ready" ? "ready" : "loading",
      report: old?.report ?? null,
      error: null,
    };
    entries.set(key, entry);
    read(boardId, weeks, entry);
    return entry;
  }

  return { get };
}
