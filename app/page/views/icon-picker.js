// The icon picker: upload an image, choose a recent one or a built-in line icon, or remove the
// icon. An uploaded image, SVG included, is only ever the source of an image element.

import { escapeHtml } from "../core.js";
import { ACCEPT } from "../data/icons.js";
import { BUILTIN_NAMES, lineIcon, taskIcon } from "./parts/icon.js";

export const FORMATS_LINE = "PNG \u00b7 JPG \u00b7 SVG \u00b7 WebP \u00b7 GIF \u00b7 ICO";

function isChosen(current, choice) {
  if (!current || typeof current !== "object") return false;
  if (choice.kind === "image") return current.kind === "image" && String(current.iconId) === String(choice.iconId);
  return current.kind === "builtin" && current.name === choice.name;
}

function dropZone(picker) {
  const busy = Boolean(picker.busy);
  return (
    `<div class="ip-drop${busy ? " is-busy" : ""}" data-drop${busy ? ` aria-busy="true"` : ""}>` +
    `${lineIcon("upload", 24)}<span class="ip-drop-text">${busy ? "Uploading" : "Drop image here"}</span>` +
    `<label class="btn btn-sm ip-upload">Upload image<input type="file" class="sr-only" data-icon-file ` +
    `accept="${escapeHtml(ACCEPT)}"${busy ? " disabled" : ""}></label>` +
    `<small class="ip-formats">${FORMATS_LINE}</small></div>`
  );
}

function recentCell(image, picker, ctx) {
  const choice = { kind: "image", iconId: image.iconId, url: image.url };
  const chosen = isChosen(picker.current, choice);
  return (
    `<li class="ip-cell"><button type="button" class="ip-choice ip-image${chosen ? " is-current" : ""}" ` +
    `data-action="pick-icon" data-icon-id="${escapeHtml(image.iconId)}" data-icon-url="${escapeHtml(image.url)}" ` +
    `aria-label="Use this image" aria-pressed="${chosen}">${taskIcon(choice, 40, ctx.iconSrc)}</button>` +
    `<button type="button" class="ip-remove" data-action="delete-icon" data-icon-id="${escapeHtml(image.iconId)}" ` +
    `aria-label="Remove this image from Recent images" title="Remove from Recent">${lineIcon("close", 12)}</button></li>`
  );
}

function recent(picker, ctx) {
  const list = picker.recent;
  let body;
  if (list === null || list === undefined) body = `<p class="ip-note" aria-busy="true">Loading recent images</p>`;
  else if (list === "error") body = `<p class="ip-note">Recent images could not be loaded.</p>`;
  else if (!Array.isArray(list) || list.length === 0) body = `<p class="ip-note">Images you upload appear here.</p>`;
  else body = `<ul class="ip-grid ip-recent">${list.map((image) => recentCell(image, picker, ctx)).join("")}</ul>`;
  return `<section class="ip-section"><h3 class="ip-title">Recent images</h3>${body}</section>`;
}

function builtins(picker) {
  const cells = BUILTIN_NAMES.map((name) => {
    const chosen = isChosen(picker.current, { kind: "builtin", name });
    return (
      `<li><button type="button" class="ip-choice ip-builtin${chosen ? " is-current" : ""}" data-action="pick-icon" ` +
      `data-icon-name="${escapeHtml(name)}" aria-label="${escapeHtml(name)}" title="${escapeHtml(name)}" ` +
      `aria-pressed="${chosen}">${lineIcon(name, 24)}</button></li>`
    );
  }).join("");
  return `<section class="ip-section"><h3 class="ip-title">Built-in icons</h3><ul class="ip-grid ip-builtins">${cells}</ul></section>`;
}

export function renderIconPicker(picker = {}, ctx = {}) {
  const state = picker || {};
  const remove = state.current
    ? `<button type="button" class="btn btn-link ip-remove-icon" data-action="remove-icon">${lineIcon("trash", 18)}<span>Remove icon</span></button>`
    : "";
  return (
    `<div class="ip">${dropZone(state)}<p class="form-error" role="alert">${escapeHtml(state.error || "")}</p>` +
    `${recent(state, ctx || {})}${builtins(state)}${remove}</div>`
  );
}
