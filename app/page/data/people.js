// The Team tab's data: a board's people and recent activity, read on demand and
// again whenever the board's last change moves. A failure stays a state with
// the failure kept, so a 403 (not a moderator) can be told from other errors
// and is never shown as an empty team.

import { paths } from "./api.js";

export function createPeopleLoader({ transport, features = null, onChange = () => {} } = {}) {
  const entries = new Map();

  const isMissing = (name, error) => Boolean(features?.missing?.(name, error));

  async function read(boardId, entry) {
    const [people, activity] = await Promise.allSettled([
      transport.request(paths.people(boardId)),
      transport.request(paths.boardActivity(boardId)),
    ]);
    if (people.status === "fulfilled" && activity.status === "fulfilled") {
      entry.people = Array.isArray(people.value?.people) ? people.value.people : [];
      entry.events = Array.isArray(activity.value?.events) ? activity.value.events : [];
      entry.status = "ready";
      entry.error = null;
    } else {
      const peopleError = people.status === "rejected" ? people.reason : null;
      const activityError = activity.status === "rejected" ? activity.reason : null;
      const unavailable = (peopleError && isMissing("people", peopleError))
        || (activityError && isMissing("activity", activityError));
      // The old rows stay beside the failure.
      entry.status = unavailable ? "unavailable" : "error";
      entry.error = peopleError ?? activityError;
    }
    onChange();
  }

  function get(boardId, stamp = "") {
    const key = String(boardId);
    const old = entries.get(key);
    if (old && (old.stamp === stamp || old.status === "unavailable")) return old;
    const entry = {
      stamp,
      // A board that changed keeps showing its old rows while the new ones load.
      status: old?.status === "ready" ? "ready" : "loading",
      people: old?.people ?? [],
      events: old?.events ?? [],
      error: null,
    };
    entries.set(key, entry);
    read(boardId, entry);
    return entry;
  }

  function forget(boardId) {
    entries.delete(String(boardId));
  }

  return { get, forget };
}
