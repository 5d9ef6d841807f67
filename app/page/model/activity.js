// How an activity event reads: who did it, what they did, and when.

import { statusLabel } from "./status.js";
import { toActor } from "./identity.js";

const LABELS = Object.freeze({
  created: "Created the task",
  title: "Updated title",
  description: "Updated notes",
  status: "Updated status",
  reason: "Updated status reason",
  percent: "Updated percent complete",
  mode: "Changed how progress is worked out",
  flag: "Changed the flag",
  priority: "Updated priority",
  due: "Updated due date",
  icon: "Changed the icon",
  moved: "Moved the task",
  linked: "Linked an EvrinList item",
  unlinked: "Removed the EvrinList link",
  deleted: "Deleted the task",
  archived: "Archived the task",
  updated: "Updated the task",
});

export function eventText(event) {
  const action = event?.action;
  if (action === "status") {
    const to = event?.detail?.to;
    return to ? `Updated status to ${statusLabel(to)}` : LABELS.status;
  }
  return Object.hasOwn(LABELS, action) ? LABELS[action] : LABELS.updated;
}

const SOURCES = Object.freeze({ evrinList: "EvrinList", system: "Pellam" });

export function eventActor(event) {
  const actor = toActor(event?.actor);
  if (actor) return { kind: "person", actor };
  const source = event?.source;
  if (Object.hasOwn(SOURCES, source)) return { kind: "source", name: SOURCES[source] };
  // History from before events were recorded carries neither.
  return { kind: "none", name: "Actor not recorded" };
}
