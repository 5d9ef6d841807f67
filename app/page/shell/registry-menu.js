// Builds context-menu items from an application's command registry and a menu layout, so that
// a menu shows the same names and icons as the application's other surfaces. A plain script
// that publishes `RegistryMenu`; it touches no document.
//
// A registry is { tabs: [{id, label}], contexts: [names], actions: [names], commands: [...] };
// a layout is a list of sections, each a list of entries: a command id, a record naming a
// `command` with item fields to change, a `group` record that becomes a submenu, an `item`
// record passed through as it is, or nothing.
(function (root) {
  "use strict";

  const SHARED_CONTEXTS = ["text", "list", "table", "image", "cell", "range", "any"];
  const CHANGEABLE = ["label", "icon", "shortcut", "danger", "disabled"];

  function serves(command, context) {
    const contexts = command && Array.isArray(command.contexts) ? command.contexts : [];
    return contexts.includes(context) || contexts.includes("any");
  }

  function commandsById(registry) {
    const map = new Map();
    for (const command of (registry && registry.commands) || []) {
      if (command && command.id) map.set(command.id, command);
    }
    return map;
  }

  function build({ registry, context, spec, act = {}, all = false } = {}) {
    const commands = commandsById(registry);
    const blocked = typeof act.blocked === "function" ? act.blocked : () => false;
    const active = typeof act.active === "function" ? act.active : () => false;
    const run = typeof act.run === "function" ? act.run : () => {};

    const qualifies = (command) => Boolean(command) && serves(command, context) && (all || command.phone !== false);

    function itemFor(id, changes) {
      const command = commands.get(id);
      if (!qualifies(command)) return null;
      const item = {
        label: command.label,
        icon: command.icon,
        disabled: blocked(id) || false,
        action: () => run(id),
      };
      if (active(id)) item.checked = true;
      if (changes) {
        for (const key of CHANGEABLE) if (changes[key] !== undefined) item[key] = changes[key];
      }
      return item;
    }

    function entryItem(entry) {
      if (!entry) return null;
      if (typeof entry === "string") return itemFor(entry, null);
      if (entry.item) return entry.item;
      if (entry.group) {
        const group = entry.group;
        const inner = (group.commands || []).map((id) => (typeof id === "string" ? itemFor(id, null) : id && id.command ? itemFor(id.command, id) : null)).filter(Boolean);
        return inner.length ? { label: group.label, icon: group.icon, submenu: inner } : null;
      }
      if (entry.command) return itemFor(entry.command, entry);
      return null;
    }

    const sections = (Array.isArray(spec) ? spec : (spec && spec.sections) || [])
      .map((section) => (section || []).map(entryItem).filter(Boolean))
      .filter((section) => section.length > 0);
    const items = [];
    sections.forEach((section, index) => {
      if (index > 0) items.push({ separator: true });
      items.push(...section);
    });
    return items;
  }

  // Why a registry is not sound, one sentence per fault; empty when it is. `iconNames` is the
  // icon set's list of names.
  function problems(registry, iconNames = []) {
    const found = [];
    const icons = new Set(iconNames);
    const tabs = new Set(((registry && registry.tabs) || []).map((tab) => tab.id));
    const contexts = new Set([...SHARED_CONTEXTS, ...((registry && registry.contexts) || [])]);
    const actions = new Set((registry && registry.actions) || []);
    const seen = new Set();
    for (const command of (registry && registry.commands) || []) {
      const id = command && command.id;
      if (!id) {
        found.push("A command has no id.");
        continue;
      }
      if (seen.has(id)) found.push(`${id}: the id is used twice.`);
      seen.add(id);
      if (!command.label) found.push(`${id}: no label.`);
      if (Boolean(command.control) === Boolean(command.run)) found.push(`${id}: needs exactly one of control and run.`);
      if (typeof command.phone !== "boolean") found.push(`${id}: phone is not a flag.`);
      if (command.phone !== true) continue;
      if (!command.bar && !tabs.has(command.tab)) found.push(`${id}: no known tab.`);
      const own = Array.isArray(command.contexts) ? command.contexts : [];
      if (!own.length) found.push(`${id}: no context.`);
      for (const context of own) if (!contexts.has(context)) found.push(`${id}: unknown context ${context}.`);
      for (const context of Object.keys(command.pin || {})) {
        if (!own.includes(context)) found.push(`${id}: pinned in ${context}, which it does not serve.`);
      }
      if (!icons.has(command.icon)) found.push(`${id}: the icon ${command.icon} is not in the icon set.`);
      if (command.run && !actions.has(command.run)) found.push(`${id}: unknown action ${command.run}.`);
    }
    return found;
  }

  root.RegistryMenu = Object.freeze({ build, serves, problems, SHARED_CONTEXTS });
})(globalThis);
