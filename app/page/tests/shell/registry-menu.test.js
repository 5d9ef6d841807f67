// Building menu items from a command registry and a layout, and telling a sound registry from
// a faulty one; the application's own registry is checked against the icon set.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadClassicScript } from "../support/classic-script.js";
import { PELLAM_REGISTRY } from "../../pellam-commands.js";
import { pellamMenu } from "../../pellam-menu.js";

const { RegistryMenu } = loadClassicScript("shell/registry-menu.js");
const { ShellIcons } = loadClassicScript("shell/icons.js");

const REGISTRY = {
  tabs: [{ id: "home", label: "Home" }],
  contexts: ["row"],
  actions: ["go", "bold"],
  commands: [
    { id: "cut", label: "Cut", tab: "home", run: "go", phone: true, contexts: ["text"], icon: "cut" },
    { id: "bold", label: "Bold", tab: "home", control: "bold-btn", phone: true, contexts: ["text", "cell"], icon: "bold" },
    { id: "wide-only", label: "Wide only", tab: "home", run: "go", phone: false, contexts: ["text"], icon: "more" },
    { id: "everywhere", label: "Everywhere", tab: "home", run: "go", phone: true, contexts: ["any"], icon: "help" },
    { id: "row-open", label: "Open row", tab: "home", run: "go", phone: true, contexts: ["row"], icon: "open" },
  ],
};

// Items as data: label, icon, flags, and "|" for a separator; "+" marks a submenu.
function shape(items) {
  return [...items].map((item) => {
    if (item.separator) return "|";
    const flags = [item.disabled ? `disabled:${item.disabled}` : "", item.checked ? "checked" : "", item.danger ? "danger" : ""].filter(Boolean);
    const base = [item.label, item.icon, ...flags].join(" ");
    return item.submenu ? `${base} +[${shape(item.submenu).join(", ")}]` : base;
  });
}

test("a layout becomes items for the context, one separator between non-empty sections", () => {
  const cases = [
    ["text", [["cut", "bold"], ["wide-only"], ["everywhere"]], {}, ["Cut cut", "Bold bold", "|", "Everywhere help"]],
    ["text", [["cut", "bold"], ["wide-only"], ["everywhere"]], { all: true }, ["Cut cut", "Bold bold", "|", "Wide only more", "|", "Everywhere help"]],
    ["row", [["cut", "bold"], ["row-open"]], {}, ["Open row open"]],
    ["cell", [["unknown", "", null, "bold"]], {}, ["Bold bold"]],
    ["image", [["cut"], ["bold"]], {}, []],
    // A changed entry keeps the registry's other fields.
    ["text", [[{ command: "cut", label: "Cut out", shortcut: "Mod+X", danger: true }]], {}, ["Cut out cut danger"]],
    // A changed entry for a command that does not serve the context is left out.
    ["row", [[{ command: "cut", label: "Cut out" }]], {}, []],
    // An application's own item passes through as it is.
    ["row", [[{ item: { label: "Own", icon: "star" } }, "row-open"]], {}, ["Own star", "Open row open"]],
    // A group becomes a submenu of those of its commands that qualify, or nothing.
    ["text", [[{ group: { label: "Format", icon: "painter", commands: ["bold", "row-open", "wide-only"] } }]], {}, ["Format painter +[Bold bold]"]],
    ["row", [[{ group: { label: "Format", icon: "painter", commands: ["bold"] } }], ["row-open"]], {}, ["Open row open"]],
  ];
  for (const [context, spec, extra, expected] of cases) {
    const items = RegistryMenu.build({ registry: REGISTRY, context, spec, ...extra });
    assert.deepEqual(shape(items), expected, `${context} ${JSON.stringify(spec)}`);
  }
});

test("blocked and active come from the application, and choosing runs the command", () => {
  const ran = [];
  const act = {
    run: (id) => ran.push(id),
    blocked: (id) => (id === "cut" ? "Nothing is selected." : false),
    active: (id) => id === "bold",
  };
  const items = RegistryMenu.build({ registry: REGISTRY, context: "text", spec: [["cut", "bold", "everywhere"]], act });
  assert.deepEqual(shape(items), ["Cut cut disabled:Nothing is selected.", "Bold bold checked", "Everywhere help"]);
  for (const item of items) item.action();
  assert.deepEqual(ran, ["cut", "bold", "everywhere"]);
});

test("serves: the command's contexts, or any", () => {
  const cases = [
    [{ contexts: ["task"] }, "task", true],
    [{ contexts: ["task"] }, "board", false],
    [{ contexts: ["any"] }, "board", true],
    [{ contexts: [] }, "task", false],
    [{}, "task", false],
  ];
  for (const [command, context, expected] of cases) assert.equal(RegistryMenu.serves(command, context), expected);
});

test("a faulty registry is told apart from a sound one", () => {
  const icons = [...ShellIcons.NAMES];
  const base = { id: "x", label: "X", tab: "home", run: "go", phone: true, contexts: ["row"], icon: "open" };
  const cases = [
    [base, []],
    [{ ...base, id: "" }, ["A command has no id."]],
    [{ ...base, label: "" }, ["x: no label."]],
    [{ ...base, control: "x-btn" }, ["x: needs exactly one of control and run."]],
    [{ ...base, run: undefined }, ["x: needs exactly one of control and run."]],
    [{ ...base, phone: "yes" }, ["x: phone is not a flag."]],
    [{ ...base, tab: "nowhere" }, ["x: no known tab."]],
    [{ ...base, tab: undefined, bar: true }, []],
    [{ ...base, contexts: [] }, ["x: no context."]],
    [{ ...base, contexts: ["row", "moon"] }, ["x: unknown context moon."]],
    [{ ...base, contexts: ["row", "text"] }, []],
    [{ ...base, pin: { row: 1, text: 2 } }, ["x: pinned in text, which it does not serve."]],
    [{ ...base, icon: "noSuchIcon" }, ["x: the icon noSuchIcon is not in the icon set."]],
    [{ ...base, run: "fly" }, ["x: unknown action fly."]],
    // A command small surfaces never get is only checked for what every command needs.
    [{ ...base, phone: false, tab: "nowhere", contexts: [], icon: "noSuchIcon" }, []],
  ];
  for (const [command, expected] of cases) {
    const registry = { tabs: REGISTRY.tabs, contexts: ["row"], actions: ["go"], commands: [command] };
    assert.deepEqual([...RegistryMenu.problems(registry, icons)], expected, JSON.stringify(command));
  }
  const twice = { tabs: REGISTRY.tabs, contexts: ["row"], actions: ["go"], commands: [base, base] };
  assert.deepEqual([...RegistryMenu.problems(twice, icons)], ["x: the id is used twice."]);
});

test("the application's registry is sound", () => {
  assert.deepEqual([...RegistryMenu.problems(PELLAM_REGISTRY, [...ShellIcons.NAMES])], []);
  assert.deepEqual(PELLAM_REGISTRY.commands.map((command) => command.id), ["open-task", "copy-link", "copy-title", "open-board", "toggle-group"]);
});

test("the application's menu for each place", () => {
  const cases = [
    ["task", false, ["Open task open", "|", "Copy link link", "Copy title copy"]],
    ["board", false, ["Open board folderOpen", "|", "Copy link link", "Copy title copy"]],
    ["group", false, ["Fold this group section"]],
    ["group", true, ["Unfold this group section"]],
    ["elsewhere", false, []],
  ];
  for (const [context, folded, expected] of cases) {
    const items = RegistryMenu.build({ registry: PELLAM_REGISTRY, context, spec: pellamMenu({ folded }) });
    assert.deepEqual(shape(items), expected, context);
  }
});
