// The real window against the real local suite server: signing in through the loopback
// listener, the account calls, the API relay and the local copy, and signing out again. The
// page drives the host only through its bridge; node plays the person and the browser.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, rmSync, statSync, readFileSync } from "node:fs";
import { DesktopSession, removeFolder } from "./support/desktop-session.js";
import { startSuiteServer } from "../support/suite-server.js";
import {
  answerConsent,
  answerKeys,
  configFor,
  finishWait,
  invoke,
  proofKey,
  startWait,
} from "./support/signed-in.js";
import { startAndStop } from "../support/hooks.js";

const SIGNED_OUT = "Sign in with EvrinOffice first";

let server;
let config;
// The settings written by hand before the window starts; nothing else should outlive a sign-out.
let handWritten;
let session;
// What the first sign-in left in the settings file, read by node where the page cannot look.
let token;

startAndStop(async () => {
  server = await startSuiteServer({ demo: true });
  config = configFor(server.url);
  handWritten = { accountSite: server.url, pellamApiBase: `${server.url}/api` };
  session = await DesktopSession.start({ env: { XDG_CONFIG_HOME: config.home } });
  await session.pageShown();
}, async () => {
  await session?.close();
  await server?.stop();
  if (config) removeFolder(config.home);
});

const answered = (value) => ({ ok: true, value });
const refused = (reason) => ({ ok: false, type: "string", reason });

const boards = (extra = {}) =>
  invoke(session, "pellam_request", { method: "GET", path: "pellam/boards/", body: null, ...extra });

function assertSignedOutRefusal(outcome) {
  assert.equal(outcome.ok, false, JSON.stringify(outcome));
  assert.equal(outcome.type, "string");
  assert.ok(outcome.reason.startsWith(SIGNED_OUT), outcome.reason);
}

// Begins a sign-in in the window, answers the consent page from node and lets the redirect
// reach the listener; answers what await_sign_in gave the page and what the browser was shown.
async function signInAttempt(decision, username = "ada") {
  const key = proofKey();
  const begun = await invoke(session, "begin_sign_in");
  assert.equal(begun.ok, true, begun.reason);
  assert.equal(typeof begun.value, "number");
  await startWait(session);
  const browser = await answerConsent(server.url, { port: begun.value, ...key, username, decision });
  return { key, browser, callback: await finishWait(session) };
}

// The whole sign-in as the page runs it; answers the token it stored.
async function signIn(username) {
  const { key, callback } = await signInAttempt("approve", username);
  assert.equal(callback.ok, true, callback.reason);
  assert.equal(callback.value.state, key.state);
  const { code } = callback.value;
  assert.deepEqual(await invoke(session, "account_exchange", { code, verifier: key.verifier }), answered(null));
  return config.settings().accountToken;
}

test("before any sign-in the window is signed out and the relay sends nothing", async () => {
  assert.deepEqual(await invoke(session, "account_signed_in"), answered(false));
  assertSignedOutRefusal(await boards());
  assert.deepEqual(await invoke(session, "pellam_cache_tag"), answered(null));
});

test("a denied consent reaches the window as access_denied and stores nothing", async () => {
  const { key, browser, callback } = await signInAttempt("deny");
  assert.equal(browser.location.searchParams.get("error"), "access_denied");
  assert.equal(browser.status, 200);
  assert.match(browser.page, /Sign-in stopped/);
  assert.deepEqual(callback, answered({ code: null, state: key.state, error: "access_denied" }));
  assert.deepEqual(await invoke(session, "account_signed_in"), answered(false));
  assert.deepEqual(config.settings(), handWritten);
  assertSignedOutRefusal(await boards());
});

test("a code exchanged with another proof key is refused in the site's words and stores nothing", async () => {
  const { callback } = await signInAttempt("approve");
  assert.equal(callback.ok, true, callback.reason);
  const wrong = proofKey().verifier;
  const exchanged = await invoke(session, "account_exchange", { code: callback.value.code, verifier: wrong });
  assert.deepEqual(exchanged, refused("The sign-in could not be verified. Sign in again."));
  assert.deepEqual(await invoke(session, "account_signed_in"), answered(false));
  assert.deepEqual(config.settings(), handWritten);
});

test("an approved consent signs the window in without the page ever seeing the token", async () => {
  const { key, browser, callback } = await signInAttempt("approve");
  assert.equal(browser.status, 200);
  assert.match(browser.page, /You are signed in/);
  assert.equal(callback.ok, true, callback.reason);
  const { code, state, error } = callback.value;
  assert.equal(state, key.state);
  assert.equal(error, null);
  assert.equal(code, browser.location.searchParams.get("code"));
  assert.ok(code);

  assert.deepEqual(await invoke(session, "account_exchange", { code, verifier: key.verifier }), answered(null));
  assert.deepEqual(await invoke(session, "account_signed_in"), answered(true));

  const stored = config.settings();
  token = stored.accountToken;
  assert.equal(typeof token, "string");
  assert.ok(token.length > 0);
  // Only the token was added; the addresses written by hand are untouched.
  assert.deepEqual(stored, { ...handWritten, accountToken: token });
  assert.equal(statSync(config.settingsPath).mode & 0o777, 0o600);

  const whoami = await invoke(session, "account_whoami");
  assert.equal(whoami.ok, true, whoami.reason);
  assert.equal(whoami.value.status, 200);
  assert.equal(whoami.value.body.username, "ada");
  assert.equal(whoami.value.body.name, "Ada Lovelace");
  assert.ok(!JSON.stringify(whoami).includes(token));

  const hidden = await invoke(session, "get_setting", { key: "accountToken" });
  assert.equal(hidden.ok, false);
  assert.equal(hidden.reason, "That setting is not available to the window.");
  assert.deepEqual(await invoke(session, "get_setting", { key: "accountSite" }), answered(server.url));

  // The code was spent by the exchange: sending it again is refused by the site.
  const again = await invoke(session, "account_exchange", { code, verifier: key.verifier });
  assert.equal(again.ok, false);
  assert.equal(config.settings().accountToken, token);
});

test("the relay reads the signed-in account's boards and revalidates them with their tag", async () => {
  assert.ok(token, "needs the sign-in above");
  const first = await boards();
  assert.equal(first.ok, true, first.reason);
  assert.equal(first.value.status, 200);
  assert.ok(Array.isArray(first.value.body), JSON.stringify(first.value.body));
  const titles = first.value.body.map((board) => board.title);
  assert.ok(titles.includes("Current"), titles.join(", "));
  // Ada's shared boards from the demo data come back too: the call ran as her.
  assert.ok(titles.includes("Website relaunch"), titles.join(", "));
  assert.match(first.value.etag, /^(W\/)?"[\x21\x23-\x7e]+"$/);

  const revalidated = await boards({ ifNoneMatch: first.value.etag });
  assert.deepEqual(revalidated, answered({ status: 304, body: null, etag: first.value.etag }));

  const keys = await answerKeys(session, "pellam_request", { method: "GET", path: "pellam/boards/" });
  assert.deepEqual(keys, ["status", "body", "etag"]);
});

test("the local copy is kept under the current sign-in", async () => {
  assert.ok(token, "needs the sign-in above");
  const tag = await invoke(session, "pellam_cache_tag");
  assert.equal(tag.ok, true, tag.reason);
  assert.match(tag.value, /^[0-9a-f]{64}$/);
  assert.ok(!tag.value.includes(token));
  assert.deepEqual(await invoke(session, "pellam_cache_tag"), tag);

  const text = JSON.stringify({ boards: ["Current"], note: "Zoë's “kept” copy\n" });
  assert.deepEqual(await invoke(session, "pellam_cache_write", { text, tag: tag.value }), answered(null));
  assert.deepEqual(await invoke(session, "pellam_cache_read"), answered(text));
  // The file binds the entry to the sign-in's tag and is the owner's alone.
  assert.deepEqual(JSON.parse(readFileSync(config.cachePath, "utf8")), { tokenTag: tag.value, entry: text });
  assert.equal(statSync(config.cachePath).mode & 0o777, 0o600);

  const foreign = await invoke(session, "pellam_cache_write", { text: "other", tag: "0".repeat(64) });
  assert.deepEqual(foreign, refused("The sign-in changed while this was read"));
  assert.deepEqual(await invoke(session, "pellam_cache_read"), answered(text));
});

test("signing out forgets the token, drops the local copy and revokes the token at the site", async () => {
  assert.ok(token, "needs the sign-in above");
  const asBearer = (path) => fetch(`${server.url}${path}`, { headers: { Authorization: `Bearer ${token}` } });
  // The token works before the sign-out, so the refusal afterwards is the sign-out's doing.
  assert.equal((await asBearer("/api/whoami/")).status, 200);

  assert.deepEqual(await invoke(session, "account_sign_out"), answered(null));
  assert.deepEqual(await invoke(session, "account_signed_in"), answered(false));
  assert.deepEqual(config.settings(), handWritten);
  assert.ok(!readFileSync(config.settingsPath, "utf8").includes(token));

  assert.deepEqual(await invoke(session, "pellam_cache_tag"), answered(null));
  assert.deepEqual(await invoke(session, "pellam_cache_read"), answered(null));
  assert.equal(existsSync(config.cachePath), false);
  assertSignedOutRefusal(await boards());

  const whoami = await invoke(session, "account_whoami");
  assert.deepEqual(whoami, answered({ status: 0, body: null }));

  assert.equal((await asBearer("/api/whoami/")).status, 401);
  assert.equal((await asBearer("/api/pellam/boards/")).status, 401);
});

test("another account's sign-in never sees the earlier copy; a token revoked at the site is forgotten", async () => {
  const adaToken = await signIn("ada");
  const adaTag = (await invoke(session, "pellam_cache_tag")).value;
  const kept = await invoke(session, "pellam_cache_write", { text: "Ada's boards", tag: adaTag });
  assert.deepEqual(kept, answered(null));
  const state = { key: "accountState", value: { name: "Ada Lovelace" } };
  assert.deepEqual(await invoke(session, "set_setting", state), answered(null));

  // Signing in again without signing out replaces the token.
  const benToken = await signIn("ben");
  assert.notEqual(benToken, adaToken);
  const benTag = (await invoke(session, "pellam_cache_tag")).value;
  assert.match(benTag, /^[0-9a-f]{64}$/);
  assert.notEqual(benTag, adaTag);
  const late = await invoke(session, "pellam_cache_write", { text: "late", tag: adaTag });
  assert.deepEqual(late, refused("The sign-in changed while this was read"));
  assert.deepEqual(await invoke(session, "pellam_cache_read"), answered(null));
  assert.equal(existsSync(config.cachePath), false);
  const whoami = await invoke(session, "account_whoami");
  assert.equal(whoami.value?.status, 200, JSON.stringify(whoami));
  assert.equal(whoami.value.body.username, "ben");

  // Revoked at the site behind the window's back: the next who-am-I forgets the token and the
  // remembered account together.
  assert.deepEqual(config.settings().accountState, { name: "Ada Lovelace" });
  const revoked = await fetch(`${server.url}/api/sign-out/`, {
    method: "POST",
    headers: { Authorization: `Bearer ${benToken}` },
  });
  assert.equal(revoked.status, 204);
  assert.deepEqual(await invoke(session, "account_signed_in"), answered(true));
  const unknown = await invoke(session, "account_whoami");
  assert.equal(unknown.value?.status, 401, JSON.stringify(unknown));
  assert.deepEqual(await invoke(session, "account_signed_in"), answered(false));
  assert.deepEqual(config.settings(), handWritten);
  assertSignedOutRefusal(await boards());
});
