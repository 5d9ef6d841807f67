// The window's start size on a screen smaller than 1440 x 900. Xvfb runs no window manager,
// so the work area is the whole screen and the window has no frame.
import { test } from "node:test";
import assert from "node:assert/strict";
import { DesktopSession } from "./support/desktop-session.js";

test("a window larger than the screen is shrunk to fit and placed at the origin", async () => {
  const session = await DesktopSession.start({ screen: "1366x728x24" });
  try {
    await session.pageShown();
    const placed = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const w = __DESKTOP__.window;
       Promise.all([w.innerSize(), w.outerPosition(), w.isMaximized()])
         .then(([size, position, maximized]) => done({ size, position, maximized }),
               (reason) => done({ reason: String(reason) }));`,
    );
    assert.deepEqual(placed, {
      size: { width: 1366, height: 728 },
      position: { x: 0, y: 0 },
      maximized: false,
    });
  } finally {
    await session.close();
  }
});
