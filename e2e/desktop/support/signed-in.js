// Helpers for driving a desktop sign-in against the local suite server: the settings file the
// window starts with, the page's commands, and the person's part played from node (approving
// the consent page and the browser following the redirect).
import { createHash, randomBytes } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const APP_ID = "org.evrinoffice.pellam";

// A fresh configuration folder whose settings point the window at the given suite server.
export function configFor(site) {
  const home = mkdtempSync(join(tmpdir(), "evrinpellam-signed-in-"));
  const folder = join(home, APP_ID);
  mkdirSync(folder, { recursive: true });
  writeFileSync(
    join(folder, "settings.json"),
    JSON.stringify({ accountSite: site, pellamApiBase: `${site}/api` }, null, 2),
    { mode: 0o600 },
  );
  return {
    home,
    settingsPath: join(folder, "settings.json"),
    cachePath: join(folder, "pellam-cache.json"),
    settings: () => JSON.parse(readFileSync(join(folder, "settings.json"), "utf8")),
  };
}

// Runs one command through the page's bridge and reports how it settled, so that a refusal
// (a plain text) can be told apart from an answer. The refusal goes in `reason`: a script result
// with an `error` member would be taken for the driver's own failure.
export function invoke(session, name, args = {}) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     __DESKTOP__.core.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, type: typeof error, reason: String(error) }));`,
    [name, args],
  );
}

// The member names of a command's answer in the order the page received them; the driver does
// not keep member order when it hands a script's result back.
export function answerKeys(session, name, args = {}) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     __DESKTOP__.core.invoke(arguments[0], arguments[1]).then(
       (value) => done(Object.keys(value)),
       (error) => done({ ok: false, reason: String(error) }));`,
    [name, args],
  );
}

// Starts await_sign_in in the page without waiting for it: the browser's redirect has to reach
// the listener while the wait is under way.
export function startWait(session) {
  return session.execute(
    `window.__signInWait = __DESKTOP__.core.invoke("await_sign_in", {}).then(
       (value) => ({ ok: true, value }),
       (error) => ({ ok: false, type: typeof error, reason: String(error) }));
     return true;`,
  );
}

export function finishWait(session) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__signInWait.then(done);`,
  );
}

const base64url = (bytes) => Buffer.from(bytes).toString("base64url");

// A proof key and state made the way the page makes them.
export function proofKey() {
  const verifier = base64url(randomBytes(32));
  return {
    verifier,
    challenge: base64url(createHash("sha256").update(verifier).digest()),
    state: base64url(randomBytes(16)),
  };
}

// Posts the consent form as the person's browser would, then follows the site's redirect to
// the loopback listener. Answers the redirect address and the listener's reply.
export async function answerConsent(site, { port, challenge, state, username = "ada", decision }) {
  const form = new URLSearchParams({
    redirect: `http://127.0.0.1:${port}/callback`,
    device: "Pellam on a test machine",
    app: "pellam",
    challenge,
    state,
    username,
    decision,
  });
  const consent = await fetch(`${site}/account/authorize/`, {
    method: "POST",
    redirect: "manual",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: form,
  });
  const location = consent.headers.get("location");
  if (consent.status !== 302 || !location) {
    throw new Error(`The consent form answered ${consent.status}: ${await consent.text()}`);
  }
  const back = new URL(location);
  // The site may only send the browser to the listener the window opened.
  if (back.origin !== `http://127.0.0.1:${port}`) throw new Error(`Redirected elsewhere: ${location}`);
  const listener = await fetch(location, { signal: AbortSignal.timeout(30000) });
  return { location: back, status: listener.status, page: await listener.text() };
}
