import { test } from "node:test";
import assert from "node:assert/strict";

import { browserNotices, desktopNotices } from "../../platform/notices.js";

const notice = { title: "Ship the brochure", body: "Blocked \u00b7 Autumn launch", boardId: "b1", taskId: "t1" };

// The browser's Notification with a permission the test sets and answers it gives when asked.
function fakeWindow(permission, answer = permission) {
  const shown = [];
  const win = { focused: 0, asked: 0, focus() { win.focused += 1; } };
  win.Notification = class {
    constructor(title, options) {
      this.title = title;
      this.options = options;
      this.closed = false;
      shown.push(this);
    }
    close() { this.closed = true; }
    static get permission() { return permission; }
    static async requestPermission() {
      win.asked += 1;
      permission = answer;
      return answer;
    }
  };
  return { win, shown };
}

test("the browser's switch starts on only with the permission already given", () => {
  const cases = [["granted", true], ["default", false], ["denied", false]];
  for (const [permission, on] of cases) {
    assert.equal(browserNotices(fakeWindow(permission).win).settingDefaults.notifyAttention, on, permission);
  }
  assert.equal(browserNotices({}).settingDefaults.notifyAttention, false, "a browser without notifications");
});

test("turning the switch on asks the browser only when it has not been answered", async () => {
  const cases = [
    // permission now, answer when asked, allowed, asked
    ["granted", "granted", true, 0],
    ["default", "granted", true, 1],
    ["default", "denied", false, 1],
    ["default", "default", false, 1],
    ["denied", "granted", false, 0],
  ];
  for (const [permission, answer, allowed, asked] of cases) {
    const { win } = fakeWindow(permission, answer);
    assert.equal(await browserNotices(win).allowNotifications(), allowed, `${permission} then ${answer}`);
    assert.equal(win.asked, asked);
  }
  assert.equal(await browserNotices({}).allowNotifications(), false);
});

test("a browser notice shows only with permission, and clicking it focuses the tab and opens the task", () => {
  const denied = fakeWindow("denied");
  assert.equal(browserNotices(denied.win).notify(notice), false);
  assert.equal(denied.shown.length, 0);

  const { win, shown } = fakeWindow("granted");
  const notices = browserNotices(win);
  const opened = [];
  notices.onNotifyActivate((target) => opened.push(target));
  assert.equal(notices.notify(notice), true);
  assert.equal(shown.length, 1);
  assert.equal(shown[0].title, "Ship the brochure");
  assert.equal(shown[0].options.body, "Blocked \u00b7 Autumn launch");
  shown[0].onclick();
  assert.equal(win.focused, 1);
  assert.equal(shown[0].closed, true);
  assert.deepEqual(opened, [{ boardId: "b1", taskId: "t1" }]);
});

test("the desktop hands a notice to the host and hears the host's openTask", async () => {
  const calls = [];
  let listener = null;
  const bridge = { window: { onOpenTask: (handler) => { listener = handler; return Promise.resolve(() => {}); } } };
  const notices = desktopNotices(bridge, async (name, args) => { calls.push([name, args]); return null; });
  assert.equal(notices.settingDefaults.notifyAttention, true);
  assert.equal(await notices.allowNotifications(), true);
  await notices.notify({ ...notice, boardId: 12 });
  assert.deepEqual(calls, [["notify", { ...notice, boardId: "12" }]]);

  const opened = [];
  notices.onNotifyActivate((target) => opened.push(target));
  listener({ event: "openTask", payload: { boardId: "b1", taskId: "t1" } });
  listener({ event: "openTask", payload: { boardId: { x: 1 }, taskId: null } });
  listener({ event: "openTask", payload: null });
  assert.deepEqual(opened, [{ boardId: "b1", taskId: "t1" }, { boardId: "", taskId: "" }, { boardId: "", taskId: "" }]);

  // A host without the event: nothing to hear, nothing breaks.
  desktopNotices({ window: {} }, async () => null).onNotifyActivate(() => assert.fail("never called"));
});

test("both adapters carry the notices' members", async () => {
  const { createDesktopPlatform } = await import("../../platform/desktop.js");
  const { createBrowserPlatform } = await import("../../platform/browser.js");
  const calls = [];
  const desktop = createDesktopPlatform({
    __DESKTOP__: { core: { invoke: async (name, args) => { calls.push([name, args]); return null; } }, window: {} },
  });
  const browser = createBrowserPlatform(fakeWindow("granted").win);
  for (const platform of [desktop, browser]) {
    for (const member of ["notify", "onNotifyActivate", "allowNotifications"]) {
      assert.equal(typeof platform[member], "function", `${platform.name} ${member}`);
    }
    assert.equal(platform.settingDefaults.notifyAttention, true, platform.name);
  }
  await desktop.notify(notice);
  assert.deepEqual(calls, [["notify", notice]]);
});
