// Status symbols and pills: one drawing for a status wherever it is shown, so a card, a row,
// a counter and a menu always agree. Colours come from the tone classes of the style sheets,
// which read the theme tokens, so a theme change needs no redraw.

import { escapeHtml } from "../../core.js";
import { statusInfo } from "../../model/status.js";

const RING = 9.6;
const RING_STROKE = 2.2;
const DISC = 10.9;

// Drawn in the status colour (currentColor, set by the tone class).
const BASES = {
  outline: `<circle cx="12" cy="12" r="${RING}" fill="none" stroke="currentColor" stroke-width="${RING_STROKE}"/>`,
  half:
    `<circle cx="12" cy="12" r="${RING}" fill="none" stroke="currentColor" stroke-width="${RING_STROKE}"/>` +
    `<path d="M12 2.4A${RING} ${RING} 0 0 0 12 21.6Z" fill="currentColor"/>`,
  filled: `<circle cx="12" cy="12" r="${DISC}" fill="currentColor"/>`,
  dashed:
    `<circle cx="12" cy="12" r="${RING}" fill="none" stroke="currentColor" stroke-width="${RING_STROKE}" ` +
    `stroke-dasharray="3.7 3.1" stroke-linecap="round"/>`,
};

// Marks on a filled disc use the class sym-on, which the style sheet paints in --on-fill;
// the others are drawn in the status colour.
const MARKS = {
  none: "",
  bars:
    `<rect class="sym-on" x="8.3" y="7.4" width="2.6" height="9.2" rx="1.3"/>` +
    `<rect class="sym-on" x="13.1" y="7.4" width="2.6" height="9.2" rx="1.3"/>`,
  tick: `<path class="sym-on-line" d="M7.3 12.4l3.2 3.2 6.2-6.6" fill="none" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>`,
  minus: `<path class="sym-on-line" d="M7.6 12h8.8" fill="none" stroke-width="2.4" stroke-linecap="round"/>`,
  skip: `<path class="sym-on" d="M6.9 8.3v7.4l4.9-3.7zM12.2 8.3v7.4l4.9-3.7z" stroke-linejoin="round"/>`,
  slash: `<path d="M5.2 5.2l13.6 13.6" fill="none" stroke="currentColor" stroke-width="${RING_STROKE}" stroke-linecap="round"/>`,
  fall:
    `<path d="M8.3 8.3l7 7M15.3 10.4v4.9h-4.9" fill="none" stroke="currentColor" stroke-width="2" ` +
    `stroke-linecap="round" stroke-linejoin="round"/>`,
  cross: `<path d="M8.5 8.5l7 7M15.5 8.5l-7 7" fill="none" stroke="currentColor" stroke-width="${RING_STROKE}" stroke-linecap="round"/>`,
};

function sizeOf(value, fallback) {
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

// The drawings are the same for the same status, size and labelling, and a board draws one or
// two for every task, so each is built once.
const drawn = new Map();

// statusSymbol(status, size = 20, labelled = false); an options object { size, label } is
// read as well, so callers may name what they pass.

export function statusSymbol(status, size = 20, labelled = false) {
  if (size && typeof size === "object") {
    labelled = size.label ?? size.labelled ?? false;
    size = size.size;
  }
  const px = sizeOf(size, 20);
  const info = statusInfo(status);
  const key = `${info.key}|${px}|${Boolean(labelled)}`;
  let markup = drawn.get(key);
  if (markup === undefined) {
    markup = symbolMarkup(info, px, labelled);
    drawn.set(key, markup);
  }
  return markup;
}

function symbolMarkup(info, px, labelled) {
  const a11y = labelled
    ? `role="img" aria-label="${escapeHtml(info.label)}"`
    : `aria-hidden="true"`;
  return (
    `<svg class="sym tone-${info.tone}" data-status="${escapeHtml(info.key)}" viewBox="0 0 24 24" ` +
    `width="${px}" height="${px}" ${a11y} focusable="false">` +
    BASES[info.glyph.base] + MARKS[info.glyph.mark] +
    `</svg>`
  );
}

export function statusPill(status, size = 16) {
  if (size && typeof size === "object") size = size.size;
  const info = statusInfo(status);
  return (
    `<span class="pill tint-${info.tone}" data-status="${escapeHtml(info.key)}">` +
    statusSymbol(info.key, sizeOf(size, 16)) +
    `<span class="pill-label">${escapeHtml(info.label)}</span></span>`
  );
}
