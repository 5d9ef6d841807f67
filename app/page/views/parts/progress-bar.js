// The accent progress bar of Home's rows and the All boards menu.

import { escapeHtml } from "../../core.js";

const clamp = (value) => Math.max(0, Math.min(100, Math.round(Number(value) || 0)));

export function progressBar(value, { small = false, label = "" } = {}) {
  const known = value !== null && value !== undefined && value !== "" && Number.isFinite(Number(value));
  const fill = known ? clamp(value) : 0;
  const name = label ? ` role="img" aria-label="${escapeHtml(label)}"` : ` aria-hidden="true"`;
  return `<span class="bar${small ? " bar-sm" : ""}"${name}><i style="width:${fill}%"></i></span>`;
}
