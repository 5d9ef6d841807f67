// Who made a change: an authenticated account plus the display name an agent may work under.

export const NOT_RECORDED = "Actor not recorded";

function text(value) {
  return typeof value === "string" ? value.trim() : value === undefined || value === null ? "" : String(value).trim();
}

export function toActor(actor, fallbackName = "") {
  if (actor && typeof actor === "object") {
    const account = text(actor.account);
    const override = text(actor.override);
    if (!account && !override) return null;
    if (!account) return { account: override, override: "" };
    return { account, override };
  }
  const name = text(fallbackName);
  return name ? { account: name, override: "" } : null;
}

export function identityLabel(actor) {
  const normal = toActor(actor);
  if (!normal) return NOT_RECORDED;
  return normal.override ? `@${normal.override} (${normal.account})` : normal.account;
}

export function identityLines(actor) {
  const normal = toActor(actor);
  if (!normal) return { primary: NOT_RECORDED, secondary: "" };
  return normal.override
    ? { primary: normal.override, secondary: normal.account }
    : { primary: normal.account, secondary: "" };
}

export function avatarInitial(actor) {
  const normal = toActor(actor);
  if (!normal) return "?";
  const [first] = normal.override || normal.account;
  return first.toLocaleUpperCase();
}

export function creatorOf(item) {
  if (!item) return null;
  return toActor(item.creator) ?? toActor(null, typeof item.createdBy === "string" ? item.createdBy : "");
}

