// The application's command registry in the suite's format: what can be done to a task, a
// board or a category group from its context menu. Each command runs a named action that the
// context-menu installer carries out.

export const PELLAM_TABS = Object.freeze([{ id: "work", label: "Work" }]);
export const PELLAM_CONTEXTS = Object.freeze(["task", "board", "group"]);
export const PELLAM_ACTIONS = Object.freeze(["open", "copy-link", "copy-title", "toggle-group"]);

export const PELLAM_COMMANDS = Object.freeze([
  { id: "open-task", label: "Open task", tab: "work", run: "open", phone: true, contexts: ["task"], icon: "open" },
  { id: "copy-link", label: "Copy link", tab: "work", run: "copy-link", phone: true, contexts: ["task", "board"], icon: "link" },
  { id: "copy-title", label: "Copy title", tab: "work", run: "copy-title", phone: true, contexts: ["task", "board"], icon: "copy" },
  { id: "open-board", label: "Open board", tab: "work", run: "open", phone: true, contexts: ["board"], icon: "folderOpen" },
  { id: "toggle-group", label: "Fold this group", tab: "work", run: "toggle-group", phone: true, contexts: ["group"], icon: "section" },
].map((command) => Object.freeze({ ...command, contexts: Object.freeze(command.contexts) })));

export const PELLAM_REGISTRY = Object.freeze({
  tabs: PELLAM_TABS,
  contexts: PELLAM_CONTEXTS,
  actions: PELLAM_ACTIONS,
  commands: PELLAM_COMMANDS,
});

export function commandById(id) {
  return PELLAM_COMMANDS.find((command) => command.id === id) || null;
}
