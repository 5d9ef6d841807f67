// The script-injection vectors of the browser test, shown in the desktop window: every text a
// person or an agent can set holds one, and Home, search, the three layouts, the inspector, the
// icon dialog, Team, Reports and Settings run none and break no policy.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";

import { DesktopSession, removeFolder } from "./support/desktop-session.js";
import { configFor } from "./support/signed-in.js";
import { STAND_IN_BROWSER, windowUser } from "./support/app-window.js";
import { serverBinary, startSuiteServer, webSession } from "../support/suite-server.js";
import { seedHostileBoard } from "../support/hostile-board.js";
import { MARKER } from "../support/xss-corpus.js";
import { startAndStop } from "../support/hooks.js";

let server;
let config;
let session;
let user;
let seeded;

// Policy violations from now on, kept in the page (the window's console is not readable).
const WATCH = `
  window.__violations = window.__violations || [];
  if (!window.__watching) {
    window.__watching = true;
    document.addEventListener("securitypolicyviolation", (event) => {
      window.__violations.push(event.effectiveDirective + " " + event.blockedURI);
    });
  }
  return true;`;

const LOOK = `
  const planted = document.querySelectorAll('#root script, #root iframe, #root style, #root math, '
    + '#root [onerror], #root [onload], #root [onmouseover], #root [onfocus], #root [ontoggle], '
    + '#root a[href^="javascript:" i]').length;
  return {
    marker: window[arguments[0]] === undefined ? null : String(window[arguments[0]]),
    title: document.title,
    frames: window.frames.length,
    planted,
    violations: (window.__violations || []).splice(0),
  };`;

async function clean(where) {
  const seen = await session.execute(LOOK, [MARKER]);
  assert.deepEqual(seen, { marker: null, title: "EvrinPellam", frames: 0, planted: 0, violations: [] }, where);
}

startAndStop(async () => {
  if (!existsSync(serverBinary())) throw new Error(`The suite server is not built: ${serverBinary()}`);
  server = await startSuiteServer({ demo: true });
  seeded = await seedHostileBoard(await webSession(server.url, "ada"));
  config = configFor(server.url);
  session = await DesktopSession.start({
    env: {
      XDG_CONFIG_HOME: config.home,
      XDG_CACHE_HOME: join(config.home, "cache"),
      PATH: `${STAND_IN_BROWSER}:${process.env.PATH}`,
      EVRINPELLAM_STAND_IN_USER: "ada",
    },
  });
  await session.pageShown();
  user = windowUser(session);
}, async () => {
  await session?.close();
  await server?.stop();
  if (config) removeFolder(config.home);
});

test("the window runs none of the vectors and breaks no policy on any page", async () => {
  await session.execute(WATCH);
  await user.click('.signin-card [data-action="sign-in"]');
  await user.shown(".board-row");
  await session.execute(WATCH);
  await clean("Home");

  await user.type("#search", MARKER);
  await user.shown(".sr-title");
  await clean("Search");
  // Escape empties the search box.
  await user.type("#search", "\uE00C");
  await user.gone(".sr-title");

  await user.click(`.board-row[data-board="${seeded.boardId}"] .br-name`);
  await user.shown(".work-columns .wcol");
  const titles = await user.texts(".wc-title");
  for (const title of seeded.taskTitles) assert.ok(titles.includes(title.trim()), `the card reads ${title}`);
  await clean("Columns");
  await user.click('[data-action="layout"][data-layout="list"]');
  await user.shown(".work-list .lgroup");
  await clean("List");
  await user.click('[data-action="layout"][data-layout="columns"]');
  await user.shown(".work-columns .wcol");

  await user.click(".wcard .wc-title");
  await user.shown("#inspector #insp-title");
  await clean("Inspector");
  await user.click('#inspector [data-action="change-icon"]');
  await user.shown("dialog#dlg-icon");
  await clean("Icon dialog");
  await user.click('dialog#dlg-icon [data-action="close-dialog"]');
  await user.gone("dialog#dlg-icon");
  await user.click('#inspector [data-action="close-task"]');
  await user.gone("#inspector #insp-title");

  await user.click('[data-action="tab"][data-tab="team"]');
  await user.shown(".team-heading");
  await user.click(".trow-override");
  await clean("Team");
  await user.click('[data-action="tab"][data-tab="reports"]');
  await user.shown(".rp-progress");
  await clean("Reports");

  await user.click('[data-menu="account"]');
  await user.click('[data-action="open-settings"]');
  await user.shown(".set-card-head");
  await clean("Settings");
});
