// Small boards, tasks and inspector models for the task view tests.

import { capabilities } from "../../model/server.js";

export const NOW = Date.parse("2026-10-28T17:00:00Z");

export const NASTY = `<img src=x onerror=alert(1)>`;
export const QUOTED = `"><svg onload=alert(1)>`;

export function task(overrides = {}) {
  return {
    itemId: "t1",
    boardId: "b1",
    categoryId: "c1",
    parentId: null,
    kind: "task",
    titleMarkdown: "Write the plan",
    descriptionMarkdown: "",
    status: "todo",
    statusReason: "",
    percentComplete: null,
    effectiveProgressPercent: null,
    priority: 2,
    dueAt: null,
    flagged: false,
    icon: null,
    evrinListLinked: false,
    creator: { account: "ann", override: "", accountId: "1" },
    createdAt: "2026-10-20T09:00:00Z",
    updatedAt: "2026-10-28T15:00:00Z",
    fieldVersions: { title: 1, description: 1, state: 1, flag: 1, priority: 1, dueDate: 1, icon: 1, lifecycle: 1 },
    entityRevision: 1,
    ...overrides,
  };
}

export const BOARD = { boardId: "b1", title: "Launch", memberRole: "moderator", lastChangeAt: "2026-10-28T15:00:00Z" };
export const CATEGORY = { categoryId: "c1", boardId: "b1", name: "Design", position: 0 };

export const CURRENT_CAPS = capabilities([BOARD]);
export const OLDER_CAPS = capabilities([{ boardId: "b1", title: "Launch" }]);

export function inspectorModel(overrides = {}) {
  const item = overrides.item || task();
  return {
    item,
    board: BOARD,
    items: [item],
    category: CATEGORY,
    children: [],
    values: {
      titleMarkdown: item.titleMarkdown,
      descriptionMarkdown: item.descriptionMarkdown,
      status: item.status,
      statusReason: item.statusReason,
      percentComplete: item.percentComplete ?? "",
      priority: item.priority ?? 2,
      dueAt: "",
      flagged: Boolean(item.flagged),
    },
    dirty: false,
    stale: false,
    conflict: null,
    readOnly: false,
    canManage: true,
    activity: { key: "1|x", loading: false, events: [], error: false, missing: false },
    caps: CURRENT_CAPS,
    now: NOW,
    ...overrides,
  };
}

export function context(overrides = {}) {
  return {
    base: "/pellam/",
    iconSrc: (url) => url,
    menu: null,
    layoutParam: null,
    category: null,
    mode: "wide",
    caps: CURRENT_CAPS,
    ...overrides,
  };
}
