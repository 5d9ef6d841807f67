// The new order of a board's categories with one of them moved, by a step (the menu and the
// arrow keys) or next to a target (a drag). Null means nothing changes, so nothing is sent.

export function movedOrder(ids, moved, { target = null, after = false, step = 0 } = {}) {
  const list = (ids || []).map(String);
  const id = String(moved);
  const from = list.indexOf(id);
  if (from < 0) return null;
  const rest = list.filter((entry, at) => at !== from);
  let place;
  if (target !== null && target !== undefined) {
    const at = rest.indexOf(String(target));
    if (at < 0) return null;
    place = at + (after ? 1 : 0);
  } else {
    place = Math.max(0, Math.min(from + Number(step || 0), rest.length));
  }
  const next = [...rest.slice(0, place), id, ...rest.slice(place)];
  return next.every((entry, at) => entry === list[at]) ? null : next;
}

// Which way the arrow moves a category in a layout: Left and Right across columns and chips,
// Up and Down in the vertical layouts; the other pair does nothing. Left and Up are earlier.
export function arrowStep(key, vertical) {
  if (vertical) {
    if (key === "ArrowUp") return -1;
    if (key === "ArrowDown") return 1;
    return 0;
  }
  if (key === "ArrowLeft") return -1;
  if (key === "ArrowRight") return 1;
  return 0;
}

export function directionWord(step, vertical) {
  if (vertical) return step < 0 ? "up" : "down";
  return step < 0 ? "left" : "right";
}
