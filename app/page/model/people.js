// The Team tab's rows: a board's members as accounts, each with the display
// names (overrides) used under it. Task counts come from who created each task;
// last activity comes only from the server's real events, never from creation.

import { isActive, tasksOnly, timeOf } from "../core.js";
import { creatorOf, toActor } from "./identity.js";

export function emptyCounts() {
  return { active: 0, blocked: 0, failed: 0, done: 0 };
}

function countInto(counts, item) {
  if (isActive(item)) counts.active += 1;
  if (item.status === "blocked") counts.blocked += 1;
  if (item.status === "failed") counts.failed += 1;
  if (item.status === "done") counts.done += 1;
}

function present(value) {
  return value !== undefined && value !== null && String(value) !== "";
}

function sameText(a, b) {
  return String(a ?? "").toLowerCase() === String(b ?? "").toLowerCase();
}

// The newer of two times; a missing or unreadable time never wins.
function newer(a, b) {
  const ta = timeOf(a);
  const tb = timeOf(b);
  if (Number.isNaN(tb)) return Number.isNaN(ta) ? null : a;
  if (Number.isNaN(ta) || tb > ta) return b;
  return a;
}

function accountKey(accountId, account) {
  return `a:${present(accountId) ? String(accountId) : String(account ?? "")}`;
}

function overrideRow(owner, name, lastActivityAt) {
  const ownerKey = present(owner.accountId) ? String(owner.accountId) : String(owner.account ?? "");
  return {
    key: `o:${ownerKey}:${String(name).toLowerCase()}`,
    name,
    lastActivityAt: present(lastActivityAt) ? lastActivityAt : null,
    counts: emptyCounts(),
  };
}

function accountRow(person) {
  const row = {
    key: accountKey(person.accountId, person.account),
    accountId: present(person.accountId) ? person.accountId : null,
    account: person.account ?? "",
    role: present(person.role) ? person.role : "member",
    member: person.member !== false,
    lastActivityAt: present(person.lastActivityAt) ? person.lastActivityAt : null,
    counts: emptyCounts(),
    overrides: [],
  };
  for (const entry of Array.isArray(person.overrides) ? person.overrides : []) {
    if (!entry || !present(entry.name)) continue;
    row.overrides.push(overrideRow(row, entry.name, entry.lastActivityAt));
  }
  return row;
}

function findRow(rows, accountId, account) {
  return rows.find((row) =>
    present(accountId) && present(row.accountId)
      ? String(row.accountId) === String(accountId)
      : sameText(row.account, account));
}

export function teamModel(people, items) {
  const rows = (Array.isArray(people) ? people : []).filter(Boolean).map(accountRow);
  for (const item of tasksOnly(Array.isArray(items) ? items : [])) {
    const creator = creatorOf(item);
    if (!creator) continue;
    const accountId = creator.accountId ?? item.creator?.accountId ?? null;
    let row = findRow(rows, accountId, creator.account);
    if (!row) {
      row = accountRow({ accountId, account: creator.account, member: false });
      rows.push(row);
    }
    countInto(row.counts, item);
    if (creator.override) {
      let sub = row.overrides.find((o) => sameText(o.name, creator.override));
      if (!sub) {
        sub = overrideRow(row, creator.override, null);
        row.overrides.push(sub);
      }
      countInto(sub.counts, item);
    }
  }
  for (const row of rows) {
    if (!row.overrides.length) continue;
    for (const sub of row.overrides) row.lastActivityAt = newer(row.lastActivityAt, sub.lastActivityAt);
  }
  const accounts = [...rows.filter((r) => r.member), ...rows.filter((r) => !r.member)];
  const overrideCount = accounts.reduce((sum, r) => sum + r.overrides.length, 0);
  return { accounts, accountCount: accounts.length, overrideCount };
}

export function filterTeam(accounts, query) {
  const list = Array.isArray(accounts) ? accounts : [];
  const q = String(query ?? "").trim().toLocaleLowerCase();
  if (!q) return list;
  const matches = (text) => String(text ?? "").toLocaleLowerCase().includes(q);
  const kept = [];
  for (const row of list) {
    if (matches(row.account)) {
      kept.push(row);
      continue;
    }
    const overrides = row.overrides.filter((o) => matches(o.name));
    if (overrides.length) kept.push({ ...row, overrides });
  }
  return kept;
}

export function latestEventBy(events, { account, override } = {}) {
  let best = null;
  let bestTime = -Infinity;
  for (const event of Array.isArray(events) ? events : []) {
    const actor = toActor(event?.actor);
    if (!actor || !sameText(actor.account, account)) continue;
    if (present(override) && !sameText(actor.override, override)) continue;
    const time = timeOf(event.at);
    const t = Number.isNaN(time) ? -Infinity : time;
    if (!best || t > bestTime) {
      best = event;
      bestTime = t;
    }
  }
  return best;
}
