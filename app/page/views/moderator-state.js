// The card that stands in for Team or Reports while the page cannot be shown: not a moderator,
// a server without the feature, a failed load, or the first load under way.

import { escapeHtml } from "../core.js";
import { lineIcon } from "./parts/icon.js";

const ICONS = Object.freeze({ forbidden: "lock", unavailable: "cloud", error: "flag" });

export function stateCard(kind, heading, sentence, cls) {
  const busy = kind === "loading";
  const mark = busy
    ? `<span class="state-mark state-spinner" aria-hidden="true"></span>`
    : `<span class="state-mark" aria-hidden="true">${lineIcon(ICONS[kind] || "flag", 22)}</span>`;
  return (
    `<section class="card empty-card state-card ${cls} state-${escapeHtml(kind)}"${busy ? ` aria-busy="true"` : ""}>` +
    mark +
    `<div class="state-text"><h2 class="card-title">${escapeHtml(heading)}</h2>` +
    `<p${kind === "error" ? ` role="alert"` : ""}>${escapeHtml(sentence)}</p></div>` +
    `</section>`
  );
}
