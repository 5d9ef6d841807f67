// Links that open the desktop window on a board or a task: exactly the two forms are read, and
// every other text that can arrive as a link is refused. A copied link is the browser build's
// address on the suite server.
import { test } from "node:test";
import assert from "node:assert/strict";
import { boardRoute } from "../../data/router.js";
import {
  parseAppLink, formatAppLink, browserAddress, MAX_LINK_LENGTH, MAX_ID_LENGTH,
} from "../../model/links.js";

const board = (boardId) => boardRoute(boardId);
const task = (boardId, taskId) => boardRoute(boardId, { taskId });

test("the two forms of a link open their board or task", () => {
  const cases = [
    ["evrinpellam://b/42", board("42")],
    ["evrinpellam://b/42/t/317", task("42", "317")],
    ["evrinpellam://b/42/", board("42")],
    ["evrinpellam://b/42/t/317/", task("42", "317")],
    ["EVRINPELLAM://b/42/t/317", task("42", "317")],
    ["evrinpellam://b/road-works_2/t/a.b~c:d", task("road-works_2", "a.b~c:d")],
    // An escape of a plain character is that character.
    ["evrinpellam://b/%34%32/t/x%2Dy", task("42", "x-y")],
    ["evrinpellam://b/" + "a".repeat(MAX_ID_LENGTH), board("a".repeat(MAX_ID_LENGTH))],
  ];
  for (const [text, route] of cases) assert.deepEqual(parseAppLink(text), route, text);
});

test("everything else that arrives as a link is refused", () => {
  const cases = [
    // Other schemes, and ones that only look alike.
    "https://office.evrin.example/pellam/b/42/t/317",
    "javascript:alert(document.cookie)",
    "data:text/html,<script>alert(1)</script>",
    "file:///etc/passwd",
    "evrinpellam:b/42",
    "evrinpellam:/b/42",
    "evrinpellam:///b/42",
    "xevrinpellam://b/42",
    "evrinpellam ://b/42",
    // Somewhere other than a board.
    "evrinpellam://",
    "evrinpellam://b",
    "evrinpellam://b/",
    "evrinpellam://settings",
    "evrinpellam://b/42/team",
    "evrinpellam://b/42/t",
    "evrinpellam://b/42/t/",
    "evrinpellam://b/42/t/317/extra",
    "evrinpellam://b/42//",
    "evrinpellam://b//t/317",
    "evrinpellam://x/42",
    "evrinpellam://B/42",
    // A user, a password or a port in front of the board.
    "evrinpellam://someone@b/42",
    "evrinpellam://someone:secret@b/42",
    "evrinpellam://b:8080/42",
    "evrinpellam://b/someone@42",
    // Paths that climb or hide a separator.
    "evrinpellam://b/../settings",
    "evrinpellam://b/42/t/..",
    "evrinpellam://b/./t/317",
    "evrinpellam://b/%2E%2E/t/317",
    "evrinpellam://b/42%2Ft%2F317",
    "evrinpellam://b/42%2ft%2f317",
    "evrinpellam://b/42%5C..",
    "evrinpellam://b/42\\..\\settings",
    "evrinpellam://b/%252F",
    "evrinpellam://b/%E0%A4%A",
    "evrinpellam://b/%00",
    // Queries and fragments.
    "evrinpellam://b/42?layout=list",
    "evrinpellam://b/42/t/317#comments",
    "evrinpellam://b/42?next=javascript:alert(1)",
    // White space and controls anywhere.
    " evrinpellam://b/42",
    "evrinpellam://b/42 ",
    "evrinpellam://b/42\n",
    "evrinpellam://b/4 2",
    "evrinpellam://b/42%20",
    "evrinpellam://b/42\t/t/317",
    "evrinpellam://b/caf\u00e9",
    "evrinpellam://b/caf%C3%A9",
    // Too long: an id past the limit, and a link past the host's own limit.
    "evrinpellam://b/" + "a".repeat(MAX_ID_LENGTH + 1),
    "evrinpellam://b/" + "%61".repeat(MAX_ID_LENGTH + 1),
    "evrinpellam://b/42/t/" + "7".repeat(MAX_LINK_LENGTH),
    // Not text at all.
    "",
    null,
    undefined,
    42,
    { toString: () => "evrinpellam://b/42" },
  ];
  for (const text of cases) assert.equal(parseAppLink(text), null, JSON.stringify(String(text)).slice(0, 80));
});

test("a link made for a route reads back as that board or task, whatever its ids hold", () => {
  const routes = [board("42"), task("42", "317"), task("a.b", "c~d"), board("x:y")];
  for (const route of routes) assert.deepEqual(parseAppLink(formatAppLink(route)), route);
  assert.equal(formatAppLink(task("42", "317")), "evrinpellam://b/42/t/317");
  // Ids the parser would refuse make links it refuses, never a link to somewhere else.
  for (const hostile of ["a/b", "..", "a?b", "a b"]) {
    assert.equal(parseAppLink(formatAppLink(task("42", hostile))), null, hostile);
    assert.equal(parseAppLink(formatAppLink(board(hostile))), null, hostile);
  }
  for (const other of [null, { level: "home" }, { level: "settings" }, board("")]) assert.equal(formatAppLink(other), "");
});

test("a copied link is the browser build's address on the suite server", () => {
  const site = "https://office.evrin.example";
  const cases = [
    [board("42"), site, "https://office.evrin.example/pellam/b/42/work"],
    [task("42", "317"), site, "https://office.evrin.example/pellam/b/42/t/317"],
    [task("42", "317"), "http://127.0.0.1:8123///", "http://127.0.0.1:8123/pellam/b/42/t/317"],
    // The person's own tab, layout and category are not shared.
    [boardRoute("42", { tab: "team", layout: "list", category: "c1" }), site, "https://office.evrin.example/pellam/b/42/work"],
    [boardRoute("42", { tab: "reports", taskId: "317", layout: "columns" }), site, "https://office.evrin.example/pellam/b/42/t/317"],
    // Ids are escaped as the browser build's router reads them back.
    [task("a/b c", "1?2#3"), site, "https://office.evrin.example/pellam/b/a%2Fb%20c/t/1%3F2%233"],
    // Nothing to copy for other routes, or without a usable site.
    [{ level: "home" }, site, ""],
    [{ level: "settings" }, site, ""],
    [board(""), site, ""],
    [board("42"), "", ""],
    [board("42"), "office.evrin.example", ""],
    [board("42"), "javascript:alert(1)//", ""],
    [board("42"), "https://office.evrin.example/accounts", ""],
  ];
  for (const [route, at, expected] of cases) assert.equal(browserAddress(route, at), expected, `${JSON.stringify(route)} ${at}`);
});
