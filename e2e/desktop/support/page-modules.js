// The page's data layer assembled inside the real desktop window, from the page's own modules as
// the host serves them: the desktop adapter, the transport over `pellam_request`, the store, the
// kept copy through the host's local copy, sync and the item actions. Also the whole desktop
// sign-in as the page runs it, with node playing the person at the consent page.
//
// The functions named `page…` are sent to the window as text: they may use nothing from this
// module's scope, only their argument and the window's globals.
import assert from "node:assert/strict";
import { answerConsent, finishWait, invoke, proofKey, startWait } from "./signed-in.js";

// Runs `fn(arg)` in the window and answers `{ ok: true, value }`, or `{ ok: false, failure }`
// with what the page's error carried. The value travels as JSON text: the driver neither keeps
// member order nor carries undefined, and an `error` member would be taken for its own failure.
export async function inPage(session, fn, arg = null) {
  const outcome = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const run = ${fn.toString()};
     const describe = (failure) => failure && typeof failure === "object"
       ? { message: String(failure.message), status: failure.status ?? null,
           offline: Boolean(failure.offline), name: String(failure.name) }
       : { message: String(failure), status: null, offline: false, name: typeof failure };
     Promise.resolve()
       .then(() => run(JSON.parse(arguments[0])))
       .then((value) => done({ ok: true, json: JSON.stringify(value === undefined ? null : value) }),
             (failure) => done({ ok: false, failure: describe(failure) }));`,
    [JSON.stringify(arg)],
  );
  if (!outcome.ok) return outcome;
  return { ok: true, value: JSON.parse(outcome.json) };
}

// As inPage, but a failure in the window fails the test with the page's own words.
export async function inPageOk(session, fn, arg = null) {
  const outcome = await inPage(session, fn, arg);
  assert.equal(outcome.ok, true, JSON.stringify(outcome.failure));
  return outcome.value;
}

// The whole sign-in as the page runs it: the loopback listener, the consent approved from node,
// the redirect, and the code exchanged for the device token, which only the host sees.
export async function signIn(session, site, username = "ada") {
  const key = proofKey();
  const begun = await invoke(session, "begin_sign_in");
  assert.equal(begun.ok, true, begun.reason);
  await startWait(session);
  await answerConsent(site, { port: begun.value, ...key, username, decision: "approve" });
  const callback = await finishWait(session);
  assert.equal(callback.ok, true, callback.reason);
  assert.equal(callback.value.state, key.state);
  const exchanged = await invoke(session, "account_exchange", { code: callback.value.code, verifier: key.verifier });
  assert.deepEqual(exchanged, { ok: true, value: null });
}

/**
 * Builds the parts over the adapter the page would choose and leaves them on window.__pellam.
 * The transport's host calls go through a recorder that notes each `pellam_request` with the
 * entity tag it sent and the status, tag and body the host answered; the kept copy uses the
 * adapter's own cache backend.
 */
export async function pageAssemble() {
  const load = (path) => import(new URL(path, document.baseURI).href);
  const [platformModule, storeModule, transportModule, syncModule, cacheModule, itemsModule,
    featuresModule, settingsModule, apiModule] = await Promise.all([
    load("./platform/desktop.js"),
    load("./data/store.js"),
    load("./data/transport.js"),
    load("./data/sync.js"),
    load("./data/cache.js"),
    load("./data/items.js"),
    load("./data/features.js"),
    load("./data/settings.js"),
    load("./data/api.js"),
  ]);
  // The page takes the desktop adapter exactly when the host's bridge is there.
  const chosen = window.__DESKTOP__ && window.__DESKTOP__.core ? "desktop" : "browser";
  const platform = platformModule.createDesktopPlatform(window);
  const calls = [];
  const recorder = {
    invoke(name, args) {
      const call = { name, path: args?.path ?? null, method: args?.method ?? null, ifNoneMatch: args?.ifNoneMatch ?? null };
      calls.push(call);
      return platform.desktop.invoke(name, args).then(
        (answer) => {
          if (name === "pellam_request" && answer && typeof answer === "object") {
            call.status = answer.status;
            call.etag = answer.etag ?? null;
            call.bodyIsNull = answer.body === null;
          }
          return answer;
        },
        (reason) => {
          call.refusal = String(reason);
          throw reason;
        },
      );
    },
  };
  const store = storeModule.createStore();
  const settings = settingsModule.createSettings({ desktop: platform.desktop });
  await settings.load();
  const transport = transportModule.createTransport({
    desktop: recorder,
    fetchImpl: platform.fetchImpl,
    cookie: platform.cookie,
    knownOffline: () => store.state.offline,
  });
  const cache = cacheModule.createDataCache({ backend: platform.cacheBackend });
  const idText = (account) => {
    const id = apiModule.accountIdOf(account);
    return id === null ? "" : String(id);
  };
  // No poll timer: each test reads when it says so.
  const sync = syncModule.createSync({
    transport,
    store,
    settings,
    isHidden: platform.isHidden,
    timers: null,
    cache,
    accountId: () => idText(store.state.account),
  });
  const features = featuresModule.createFeatures(store);
  const actions = itemsModule.createItemActions({ transport, store, sync, features });
  window.__pellam = {
    platform, store, settings, transport, cache, sync, actions, calls, idText,
    modules: { platform: platformModule, transport: transportModule, cache: cacheModule, api: apiModule },
  };
  return {
    chosen,
    name: platform.name,
    isDesktop: platform.isDesktop,
    docking: typeof platform.docking?.enter,
    backend: ["read", "write", "clear", "begin"].filter((member) => typeof platform.cacheBackend[member] === "function"),
  };
}

/** Reads the session through the relay, as the desktop boot does, and names its account in the store. */
export async function pageIdentify() {
  const { modules, transport, store, idText } = window.__pellam;
  const session = await modules.platform.readSession(transport);
  if (session && session.account) store.state.account = { ...session.account, signedIn: true };
  return { signedIn: session?.signedIn ?? null, accountId: idText(session?.account), name: session?.account?.name ?? null };
}

/** The `pellam_request` calls recorded since the last look, and forgets them. */
export function pageTakeCalls() {
  const { calls } = window.__pellam;
  return calls.splice(0, calls.length);
}
