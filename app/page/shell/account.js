// The suite's account helper for the page: the page's half of the browser
// sign-in, who is signed in (remembered for offline runs), signing out and the
// streaming destinations. A classic script, loaded before the page's modules;
// it publishes `Account` on the window.
//
// The device credential never reaches the page: every call that needs it is a
// named host command whose route is fixed in the host.
(function (root, commonModule) {
  "use strict";

  const DEFAULT_SITE = "https://office.evrin.example";
  const NEEDS_DESKTOP = "this needs the desktop app";
  const NOT_COMPLETED = "The sign-in was not completed.";
  const MISMATCH = "That sign-in did not match the one this app started.";
  const NO_CODE = "The browser came back without a code.";
  const NO_TOKEN_ISSUED = "The site would not issue a token.";
  const ENDED_REASON = "The site no longer recognises this device.";
  const NO_STREAMING_REASON = "This site does not serve streaming.";

  // Read by everyone, consumed by no one: each reader sees the same answer
  // until something clears it.
  let ended = null;
  let streamingGone = null;

  function invoke(name, args) {
    const bridge = root && root.__DESKTOP__;
    if (!bridge || !bridge.core || typeof bridge.core.invoke !== "function") {
      return Promise.reject(new Error(NEEDS_DESKTOP));
    }
    return Promise.resolve().then(() => bridge.core.invoke(name, args || {}));
  }

  function errorText(error, fallback) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string" && error.message) return error.message;
    return fallback;
  }

  function isObject(value) {
    return value !== null && typeof value === "object" && !Array.isArray(value);
  }

  function isSuccess(status) {
    return typeof status === "number" && status >= 200 && status <= 299;
  }

  async function site() {
    try {
      const configured = await invoke("get_setting", { key: "accountSite" });
      if (typeof configured === "string" && configured.trim() !== "") {
        return configured.replace(/\/+$/, "");
      }
    } catch {
      // No bridge or no readable setting: the suite's own site.
    }
    return DEFAULT_SITE;
  }

  function base64Url(bytes) {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 1) binary += String.fromCharCode(bytes[i]);
    return root.btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }

  function randomString(byteCount) {
    const bytes = new Uint8Array(byteCount);
    root.crypto.getRandomValues(bytes);
    return base64Url(bytes);
  }

  async function challengeFor(verifier) {
    const digest = await root.crypto.subtle.digest("SHA-256", new root.TextEncoder().encode(verifier));
    return base64Url(new Uint8Array(digest));
  }

  function deviceName(appName) {
    const nav = root.navigator || {};
    let platform = "";
    if (nav.userAgentData && typeof nav.userAgentData.platform === "string") {
      platform = nav.userAgentData.platform;
    }
    if (!platform && typeof nav.platform === "string") {
      platform = nav.platform.trim().split(/\s+/)[0] || "";
    }
    if (!platform) platform = "a computer";
    return appName ? `${appName} on ${platform}` : platform;
  }

  async function remembered() {
    try {
      for (const key of ["accountState", "accountCache"]) {
        const value = await invoke("get_setting", { key });
        if (isObject(value)) return value;
      }
    } catch {
      // An unreadable memory is no memory.
    }
    return null;
  }

  function displayName(account) {
    if (!isObject(account)) return "";
    const name = typeof account.name === "string" ? account.name.trim() : "";
    if (name) return name;
    const username = typeof account.username === "string" ? account.username.trim() : "";
    const at = username.indexOf("@");
    return at >= 0 ? username.slice(0, at) : username;
  }

  async function refresh() {
    let reply;
    try {
      reply = await invoke("account_whoami", {});
    } catch {
      return remembered();
    }
    if (!reply || !reply.status) return null;
    if (reply.status === 401) {
      ended = { reason: ENDED_REASON, at: Date.now() };
      return null;
    }
    if (!isSuccess(reply.status)) return remembered();
    ended = null;
    const body = reply.body;
    const answer = isObject(body) ? body : {};
    const memory = {
      username: typeof answer.username === "string" ? answer.username : "",
      name: typeof answer.name === "string" ? answer.name : "",
      at: Date.now(),
    };
    try {
      await invoke("set_setting", { key: "accountState", value: memory });
    } catch {
      return remembered();
    }
    return body;
  }

  async function whoAmI() {
    return displayName(await refresh()) || null;
  }

  // options: onStep(text, step) hears "waiting" and "finishing"; onAddress(address) hears the
  // consent address once a browser was asked to open it, so that a person whose browser never
  // came up can open it by hand; signal (an AbortSignal) ends an attempt the person gave up on
  // before anything is exchanged for a token, whenever the browser comes back.
  async function signIn(app, appName, options) {
    const given = options || {};
    const onStep = typeof given.onStep === "function" ? given.onStep : () => {};
    const onAddress = typeof given.onAddress === "function" ? given.onAddress : () => {};
    const givenUp = () => Boolean(given.signal && given.signal.aborted);
    const fail = (text, stage) => {
      const error = new Error(text);
      if (stage) error.stage = stage;
      return Promise.reject(error);
    };

    const base = await site();
    let port;
    try {
      port = await invoke("begin_sign_in", {});
    } catch (error) {
      return fail(errorText(error, NOT_COMPLETED));
    }
    const redirect = `http://127.0.0.1:${port}/callback`;

    const verifier = randomString(32);
    const challenge = await challengeFor(verifier);
    const state = randomString(16);

    const consent =
      `${base}/account/authorize/?` +
      `redirect=${encodeURIComponent(redirect)}` +
      `&device=${encodeURIComponent(deviceName(appName))}` +
      `&app=${encodeURIComponent(app)}` +
      `&challenge=${encodeURIComponent(challenge)}` +
      `&state=${encodeURIComponent(state)}`;

    if (givenUp()) {
      invoke("cancel_sign_in", {}).catch(() => {});
      return fail(NOT_COMPLETED);
    }
    try {
      await invoke("open_in_browser", { url: consent });
    } catch (error) {
      // The listener is no use without a browser to come back to it.
      invoke("cancel_sign_in", {}).catch(() => {});
      return fail(errorText(error, NOT_COMPLETED), "browser");
    }
    onAddress(consent);
    onStep("Waiting for your browser...", "waiting");

    let callback;
    try {
      // With the state, the host lets only this attempt's redirect end the wait; any
      // other local process that finds the port is answered and ignored.
      callback = await invoke("await_sign_in", { state });
    } catch {
      try {
        await invoke("cancel_sign_in", {});
      } catch {
        // Nothing more to close.
      }
      return fail(NOT_COMPLETED);
    }
    // A code that comes back after the person gave up is never turned into a token.
    if (givenUp()) return fail(NOT_COMPLETED);
    onStep("Finishing...", "finishing");

    const answer = isObject(callback) ? callback : {};
    // The state is checked before anything else in the answer is believed: an
    // error text that does not prove it belongs to this attempt could come from
    // any local process and is never shown. A missing state is refused like a
    // wrong one.
    if (typeof answer.state !== "string" || answer.state !== state) return fail(MISMATCH);
    if (typeof answer.error === "string" && answer.error) return fail(answer.error);
    if (typeof answer.code !== "string" || !answer.code) return fail(NO_CODE);

    try {
      await invoke("account_exchange", { code: answer.code, verifier });
    } catch (error) {
      return fail(errorText(error, NO_TOKEN_ISSUED));
    }
    return refresh();
  }

  async function signOut() {
    try {
      await invoke("account_sign_out", {});
    } catch {
      // The host forgets locally before anything can fail.
    }
    ended = null;
  }

  async function destinations() {
    let reply;
    try {
      reply = await invoke("account_destinations", {});
    } catch {
      return [];
    }
    if (!reply || !reply.status) return [];
    if (reply.status === 404) {
      streamingGone = { reason: NO_STREAMING_REASON, at: Date.now() };
      return [];
    }
    if (!isSuccess(reply.status)) return [];
    streamingGone = null;
    const list = isObject(reply.body) ? reply.body.destinations : null;
    return Array.isArray(list) ? list : [];
  }

  const Account = Object.freeze({
    signIn,
    signOut,
    refresh,
    whoAmI,
    displayName,
    site,
    destinations,
    sessionEnded: () => ended,
    streamingUnavailable: () => streamingGone,
  });

  if (commonModule && typeof commonModule === "object" && commonModule.exports) {
    commonModule.exports = Account;
  } else if (root) {
    root.Account = Account;
  }
})(
  typeof window !== "undefined" ? window : globalThis,
  typeof module !== "undefined" ? module : undefined,
);
