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

function folded(text) {
  return String(text ?? "").toLowerCase();
}

function firstSet(map, key, value) {
  if (!map.has(key)) map.set(key, value);
}

// The rows with maps to find them by, so that a board's items are counted in one pass. A
// creator with an account id matches a row by that id, or a row without an id by name; a
// creator without one matches any row by name; the earliest row that matches wins.
function rowIndex() {
  const rows = [];
  const byId = new Map();
  const byNameWithoutId = new Map();
  const byName = new Map();
  const overridesOf = new Map();

  function add(row) {
    const at = rows.length;
    rows.push(row);
    const name = folded(row.account);
    if (present(row.accountId)) firstSet(byId, String(row.accountId), at);
    else firstSet(byNameWithoutId, name, at);
    firstSet(byName, name, at);
    const overrides = new Map();
    for (const sub of row.overrides) firstSet(overrides, folded(sub.name), sub);
    overridesOf.set(row, overrides);
    return row;
  }

  function find(accountId, account) {
    const name = folded(account);
    if (!present(accountId)) return rows[byName.get(name)];
    const byAccount = byId.get(String(accountId));
    const byItsName = byNameWithoutId.get(name);
    if (byAccount === undefined) return rows[byItsName];
    if (byItsName === undefined) return rows[byAccount];
    return rows[Math.min(byAccount, byItsName)];
  }

  function override(row, name) {
    const overrides = overridesOf.get(row);
    const key = folded(name);
    let sub = overrides.get(key);
    if (!sub) {
      sub = overrideRow(row, name, null);
      row.overrides.push(sub);
      overrides.set(key, sub);
    }
    return sub;
  }

  return { rows, add, find, override };
}

export function teamModel(people, items) {
  const index = rowIndex();
  for (const person of Array.isArray(people) ? people : []) if (person) index.add(accountRow(person));
  const { rows } = index;
  for (const item of tasksOnly(Array.isArray(items) ? items : [])) {
    const creator = creatorOf(item);
    if (!creator) continue;
    const accountId = creator.accountId ?? item.creator?.accountId ?? null;
    const row = index.find(accountId, creator.account)
      || index.add(accountRow({ accountId, account: creator.account, member: false }));
    countInto(row.counts, item);
    if (creator.override) countInto(index.override(row, creator.override).counts, item);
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
