// Who did something, drawn the same way in every view: the name an agent worked under and
// the account behind it, or plainly that nobody was recorded.

import { escapeHtml } from "../../core.js";
import { NOT_RECORDED, avatarInitial, identityLines, toActor } from "../../model/identity.js";

export function whoInline(actor) {
  const who = toActor(actor);
  if (!who) return `<span class="who who-none">${escapeHtml(NOT_RECORDED)}</span>`;
  if (who.override) {
    return (
      `<span class="who"><b>@${escapeHtml(who.override)}</b> ` +
      `<span class="acct">(${escapeHtml(who.account)})</span></span>`
    );
  }
  return `<span class="who"><b>${escapeHtml(who.account)}</b></span>`;
}

export function whoLines(actor) {
  if (!toActor(actor)) {
    return `<span class="who-lines who-none"><span class="who-primary">${escapeHtml(NOT_RECORDED)}</span></span>`;
  }
  const { primary, secondary } = identityLines(actor);
  return (
    `<span class="who-lines"><b class="who-primary">${escapeHtml(primary)}</b>` +
    (secondary ? `<small class="acct">${escapeHtml(secondary)}</small>` : "") +
    `</span>`
  );
}

function hoverText(actor) {
  const who = toActor(actor);
  if (!who) return NOT_RECORDED;
  return who.override ? `${who.override} (${who.account})` : who.account;
}

export function avatar(actor, size = 24) {
  if (size && typeof size === "object") size = size.size;
  const px = Number.isFinite(Number(size)) && Number(size) > 0 ? Number(size) : 24;
  const hover = escapeHtml(hoverText(actor));
  return (
    `<span class="avatar" style="--s:${px}px" title="${hover}" aria-label="${hover}" role="img">` +
    `${escapeHtml(avatarInitial(actor))}</span>`
  );
}
