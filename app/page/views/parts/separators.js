// The parts of one line told apart by a middle dot ("Ada Lovelace · Updated 2 h ago").
//
// Each part wraps as a whole and carries the dot before it. The line's box reaches one dot's
// width further left than the text and is clipped there (.seps in base.css), so the part that
// starts a wrapped line has its dot cut away, and no line ends with a dot.

import { escapeHtml } from "../../core.js";

export const DOT = `<span class="dot" aria-hidden="true">·</span>`;

// The dot inside one run of text, joined to the words on both sides so that a line never breaks
// beside it.
export const TEXT_DOT = "\u00a0·\u00a0";

// parts: markup, with empty ones left out; the first shown part has no dot before it.
export function separated(parts) {
  return parts.filter(Boolean)
    .map((part, index) => (index === 0 ? bare(part) : `<span class="sep">${DOT}${part}</span>`))
    .join("");
}

// A part that follows the one before it without a dot (or starts the line).
export function bare(part) {
  return part ? `<span class="sep sep-bare">${part}</span>` : "";
}

// Texts as separated parts, each escaped.
export function separatedTexts(texts) {
  return separated(texts.filter(Boolean).map((text) => `<span>${escapeHtml(text)}</span>`));
}
