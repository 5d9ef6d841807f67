// The application's context-menu layout: what opens the thing first, then what copies from it.
// A folded group offers to unfold itself.

export function pellamMenu({ folded = false } = {}) {
  return [
    ["open-task", "open-board", { command: "toggle-group", label: folded ? "Unfold this group" : "Fold this group" }],
    ["copy-link", "copy-title"],
  ];
}
