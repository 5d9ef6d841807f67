// The desktop window as a person uses it: a loopback gateway in front of the suite server that
// logs every request reaching the server (and can hold them back), the stand-in browser on PATH,
// and element look-ups, clicks and typing through WebDriver.
import http from "node:http";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { waitFor } from "./desktop-session.js";

export const STAND_IN_BROWSER = join(dirname(fileURLToPath(import.meta.url)), "stand-in-browser");
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/**
 * A gateway on a free loopback port that forwards everything to `target`. `reached` lists the
 * requests that got through to the server ("GET /api/..."); while closed, requests wait at the
 * gateway and reach nothing until open() lets them through; `held` lists those that waited.
 */
export function startGateway(target) {
  const reached = [];
  const held = [];
  let closed = false;
  let waiting = [];
  const forward = (req, res, body) => {
    reached.push(`${req.method} ${req.url}`);
    const upstream = http.request(new URL(req.url, target), {
      method: req.method,
      headers: { ...req.headers, host: new URL(target).host },
    }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    upstream.on("error", () => {
      res.destroy();
    });
    upstream.end(body);
  };
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (chunk) => chunks.push(chunk));
    req.on("end", () => {
      const body = Buffer.concat(chunks);
      if (closed) {
        held.push(`${req.method} ${req.url}`);
        waiting.push({ go: () => forward(req, res, body), res });
      } else {
        forward(req, res, body);
      }
    });
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}`,
        reached,
        held,
        // Held requests whose client is still waiting for them (one that gave up is not counted).
        waitingCount: () => waiting.filter(({ res }) => !res.socket || !res.socket.destroyed).length,
        close() {
          closed = true;
        },
        open() {
          closed = false;
          const held = waiting;
          waiting = [];
          for (const { go } of held) go();
        },
        stop: () => new Promise((done) => {
          server.closeAllConnections?.();
          server.close(() => done());
        }),
      });
    });
  });
}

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
