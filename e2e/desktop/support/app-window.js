// The desktop window as a person uses it: the loopback gateway in front of the suite server, the
// stand-in browser on PATH, and element look-ups, clicks and typing through WebDriver.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { waitFor } from "./desktop-session.js";

export { startGateway } from "../../support/gateway.js";

export const STAND_IN_BROWSER = join(dirname(fileURLToPath(import.meta.url)), "stand-in-browser");
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// What a person sees and does in the window, through the session's WebDriver commands.
export function windowUser(session) {
  const find = async (css) => {
    const found = await session.command("POST", "/elements", { using: "css selector", value: css });
    return found.length ? found[0][ELEMENT] : undefined;
  };
  const shown = (css, what = css) => waitFor(() => find(css), { what, timeout: 30000 });
  return {
    find,
    shown,
    async gone(css) {
      await waitFor(async () => ((await find(css)) ? undefined : true), { what: `${css} to go`, timeout: 30000 });
    },
    async click(css) {
      const id = await shown(css);
      await session.command("POST", `/element/${id}/click`, {});
    },
    async type(css, text, { clear = false } = {}) {
      const id = await shown(css);
      if (clear) await session.command("POST", `/element/${id}/clear`, {});
      await session.command("POST", `/element/${id}/value`, { text });
    },
    // The text a person reads, as the page holds it.
    async text(css) {
      await shown(css);
      return session.execute("return document.querySelector(arguments[0]).textContent.trim();", [css]);
    },
    texts(css) {
      return session.execute(
        "return [...document.querySelectorAll(arguments[0])].map((element) => element.textContent.trim());", [css]);
    },
  };
}
