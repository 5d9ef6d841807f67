// The page's one way to call the tracker API. On the desktop every call is the
// host command `pellam_request` (the host attaches the device token); in a
// browser it is a same-origin fetch with the session cookie and CSRF header.
// Both kinds of failure end as one error shape: a sentence for the person,
// the HTTP status and body, and flags saying whether the server was reached
// and whether a write may have been applied.

import { cookieValue, decodeCookieValue, isPlainObject } from "../core.js";
import { browserApiUrl } from "./api.js";

export const READ_TIMEOUT_MS = 20000;
export const GUARD_MESSAGE = "This board is archived. Restore it to change anything on it.";
export const OFFLINE_MESSAGE =
  "Could not reach the server. Check your connection; Pellam tries again on its own.";
export const UNCONFIRMED_MESSAGE =
  "Could not confirm that it was saved. Check the board before trying again.";
export const GENERIC_MESSAGE = "Something went wrong. Try again.";
export const CSRF_MESSAGE = "Your session has expired. Reload the page and try again.";
export const NOTHING_SAVED_PREFIX = "Nothing was saved. ";
// A write that did not get through is not tried again (only reads are, and edits of tasks,
// which are kept and sent by their own queue with a sentence of their own), so its sentence
// promises nothing more.
export const WRITE_OFFLINE_MESSAGE = "Could not reach the server. Try again once the connection is back.";
export const TIMED_OUT_MESSAGE = "The server did not answer in time";

export const BY_STATUS = Object.freeze({
  401: "Your session has ended. Sign in again.",
  403: "You do not have permission to do that.",
  404: "That could not be found. It may have been removed.",
  409: "That changed elsewhere. Reload and try again.",
  413: "That is too large to send.",
});

// The host relay's wording for a request that did not get through, and its
// refusal when no device token is stored. Only these prefixes are relied on.
const HOST_NETWORK_PREFIX = "Could not reach EvrinPellam";
const SIGNED_OUT_PREFIX = "Sign in with EvrinOffice first";

const GATEWAY_STATUSES = new Set([502, 503, 504]);
const HTML_START = /^\s*<\s*(!doctype|html|head|body)/i;
const BOARD_ARCHIVE_PATH = /^pellam\/boards\/[^/?#]+\/(archive|restore)\/$/;

export class TransportError extends Error {
  constructor(message, { status, data = null, offline = false, nothingSaved = false, unconfirmed = false, timedOut = false, cause } = {}) {
    super(message, cause === undefined ? undefined : { cause });
    this.name = "TransportError";
    if (status !== undefined) this.status = status;
    this.data = data;
    this.offline = offline;
    this.nothingSaved = nothingSaved;
    this.unconfirmed = unconfirmed;
    if (timedOut) this.timedOut = true;
  }
}

function looksLikeHtml(text) {
  return typeof text === "string" && HTML_START.test(text);
}

function nonEmptyText(value) {
  return typeof value === "string" && value.trim() !== "";
}

function fieldMessages(value) {
  if (!isPlainObject(value)) return "";
  const parts = [];
  for (const entry of Object.values(value)) {
    if (Array.isArray(entry)) {
      for (const message of entry) if (nonEmptyText(message)) parts.push(message.trim());
    } else if (nonEmptyText(entry)) {
      parts.push(entry.trim());
    }
  }
  return parts.join(" ");
}

function statusSentence(status) {
  return BY_STATUS[status] || GENERIC_MESSAGE;
}

export function errorSentence(status, data) {
  if (!isPlainObject(data)) return statusSentence(status);
  const error = data.error;
  if (isPlainObject(error)) {
    if (nonEmptyText(error.detail)) return error.detail;
    const fromFields = fieldMessages(error.detail);
    if (fromFields) return fromFields;
  }
  const detail = data.detail;
  const htmlDetail = looksLikeHtml(detail);
  if (nonEmptyText(detail) && !htmlDetail) {
    return /^\s*csrf/i.test(detail) ? CSRF_MESSAGE : detail;
  }
  if ((error === undefined || error === null) && !htmlDetail) {
    const fromFields = fieldMessages(data);
    if (fromFields) return fromFields;
  }
  return statusSentence(status);
}

function messageOf(error) {
  if (typeof error === "string") return error;
  if (error && typeof error.message === "string") return error.message;
  return "";
}

// An error's own sentence, or the fallback when it has none worth showing.
export function messageOr(error, fallback) {
  return typeof error?.message === "string" && error.message.trim() ? error.message : fallback;
}

export function isRouteMissing(error) {
  if (!error || error.status !== 404) return false;
  const data = error.data;
  if (!isPlainObject(data)) return true;
  const keys = Object.keys(data);
  return keys.length === 1 && keys[0] === "detail" && looksLikeHtml(data.detail);
}

export function isSignedOut(error) {
  if (!error) return false;
  if (error.status === 401) return true;
  return messageOf(error).includes(SIGNED_OUT_PREFIX);
}

export function writeFailure(error) {
  const message = messageOf(error);
  if (error && error.offline && !error.nothingSaved && !error.unconfirmed) {
    return NOTHING_SAVED_PREFIX + (message === OFFLINE_MESSAGE ? WRITE_OFFLINE_MESSAGE : message);
  }
  return message;
}

export function csrfFrom(cookie) {
  // The suite's list application sets its own token; prefer it, as the
  // shared session accepts either.
  const value = cookieValue(cookie, "evrinlist_csrftoken") ?? cookieValue(cookie, "csrftoken");
  return value === null ? "" : decodeCookieValue(value.split("=")[0]);
}

export function archivedGuard(boardForPath) {
  return (path, method = "GET") => {
    if (String(method).toUpperCase() === "GET") return null;
    if (BOARD_ARCHIVE_PATH.test(String(path))) return null;
    const board = boardForPath(path);
    return board && board.archivedAt ? GUARD_MESSAGE : null;
  };
}

function isNetworkFailure(error) {
  if (!error || typeof error !== "object") {
    return typeof error === "string" && error.startsWith(HOST_NETWORK_PREFIX);
  }
  if (error.timedOut === true) return true;
  if (error.name === "TypeError" || error instanceof TypeError) return true;
  return messageOf(error).startsWith(HOST_NETWORK_PREFIX);
}

function defaultTimers() {
  return {
    setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
    clearTimeout: (id) => globalThis.clearTimeout(id),
  };
}

function defaultFetch(...args) {
  return globalThis.fetch(...args);
}

function headerEntries(headers) {
  if (!headers) return [];
  if (typeof headers.forEach === "function" && !Array.isArray(headers)) {
    const out = [];
    headers.forEach((value, name) => out.push([name, value]));
    return out;
  }
  if (Array.isArray(headers)) return headers;
  return Object.entries(headers);
}

function timeLimit(isRead, timeoutMs, readTimeoutMs) {
  if (!isRead) return 0;
  if (timeoutMs > 0) return timeoutMs;
  if (readTimeoutMs > 0) return readTimeoutMs;
  return 0;
}

export function createTransport({
  desktop = null,
  fetchImpl,
  cookie = () => "",
  actor = () => "",
  guard = () => null,
  readTimeoutMs = READ_TIMEOUT_MS,
  knownOffline = () => false,
  timers,
} = {}) {
  const clock = timers || defaultTimers();
  const setTimer = (fn, ms) => (clock.setTimeout || clock.set).call(clock, fn, ms);
  const clearTimer = (id) => (clock.clearTimeout || clock.clear).call(clock, id);
  const tagMemory = new Map();
  // Raised by forget(): a read that began before it must not refill the memory, because its
  // tag and body may belong to the sign-in that just ended.
  let memoryEra = 0;

  // Resolves or rejects with the promise, unless the limit passes first; then
  // calls onTimeout and rejects with the internal time-out error.
  function withLimit(promise, limitMs, onTimeout) {
    if (!(limitMs > 0)) return promise;
    return new Promise((resolve, reject) => {
      let done = false;
      const id = setTimer(() => {
        if (done) return;
        done = true;
        if (onTimeout) onTimeout();
        reject(new TransportError(TIMED_OUT_MESSAGE, { timedOut: true }));
      }, limitMs);
      promise.then(
        (value) => {
          if (done) return;
          done = true;
          clearTimer(id);
          resolve(value);
        },
        (error) => {
          if (done) return;
          done = true;
          clearTimer(id);
          reject(error);
        },
      );
    });
  }

  function statusFailure(isRead, status, data) {
    if (isRead && GATEWAY_STATUSES.has(status)) {
      return new TransportError(OFFLINE_MESSAGE, { status, data, offline: true });
    }
    return new TransportError(errorSentence(status, data), { status, data });
  }

  function rejectionFailure(isRead, error) {
    if (!isNetworkFailure(error)) {
      if (typeof error === "string") return new TransportError(error);
      return error;
    }
    if (isRead) return new TransportError(OFFLINE_MESSAGE, { offline: true, cause: error });
    if (knownOffline()) {
      return new TransportError(NOTHING_SAVED_PREFIX + WRITE_OFFLINE_MESSAGE, {
        offline: true,
        nothingSaved: true,
        cause: error,
      });
    }
    return new TransportError(UNCONFIRMED_MESSAGE, { offline: true, unconfirmed: true, cause: error });
  }

  async function desktopRequest(path, method, body, conditional, limitMs) {
    const isRead = method === "GET";
    const remembered = conditional && isRead ? tagMemory.get(path) : undefined;
    const era = memoryEra;
    const args = { method, path, body: body === undefined ? null : body };
    if (remembered) args.ifNoneMatch = remembered.etag;
    let answer;
    try {
      answer = await withLimit(Promise.resolve().then(() => desktop.invoke("pellam_request", args)), limitMs);
    } catch (error) {
      throw rejectionFailure(isRead, error);
    }
    const status = answer && typeof answer.status === "number" ? answer.status : 0;
    const data = answer && answer.body !== undefined ? answer.body : null;
    const etag = answer && typeof answer.etag === "string" && answer.etag !== "" ? answer.etag : null;
    if (status === 304 && remembered) {
      const current = tagMemory.get(path) || remembered;
      const kept = { etag: etag || current.etag, body: current.body };
      if (era === memoryEra) tagMemory.set(path, kept);
      return kept.body;
    }
    if (status < 200 || status > 299) throw statusFailure(isRead, status, data);
    if (conditional && isRead && era === memoryEra) {
      if (etag) tagMemory.set(path, { etag, body: data });
      else tagMemory.delete(path);
    }
    return data;
  }

  async function readBody(response) {
    if (response.status === 204) return null;
    const text = await response.text();
    if (!text) return null;
    try {
      return JSON.parse(text);
    } catch {
      return null;
    }
  }

  async function browserRequest(path, method, options, actorName, limitMs) {
    const isRead = method === "GET";
    const {
      method: _method,
      body,
      headers: extraHeaders,
      timeoutMs: _timeoutMs,
      conditional: _conditional,
      signal: callerSignal,
      ...fetchOptions
    } = options;
    const headers = { Accept: "application/json" };
    for (const [name, value] of headerEntries(extraHeaders)) headers[name] = value;
    let payload;
    if (body !== undefined && body !== null) {
      if (typeof body === "string") {
        payload = body;
      } else {
        payload = JSON.stringify(body);
        headers["Content-Type"] = "application/json";
      }
    }
    const csrf = csrfFrom(cookie());
    if (csrf) headers["X-CSRFToken"] = csrf;
    if (actorName) headers["X-Pellam-Actor"] = actorName;

    let controller = null;
    let signal = callerSignal;
    let stopFollowing = () => {};
    const Controller = globalThis.AbortController;
    if (limitMs > 0 && typeof Controller === "function") {
      controller = new Controller();
      signal = controller.signal;
      if (callerSignal) {
        if (callerSignal.aborted) {
          controller.abort(callerSignal.reason);
        } else {
          // Removed when the request settles: a caller may reuse one signal for many requests.
          const follow = () => controller.abort(callerSignal.reason);
          callerSignal.addEventListener("abort", follow, { once: true });
          stopFollowing = () => callerSignal.removeEventListener("abort", follow);
        }
      }
    }
    const init = { ...fetchOptions, credentials: "same-origin", method, headers };
    if (payload !== undefined) init.body = payload;
    if (signal) init.signal = signal;

    const fetchFn = fetchImpl || defaultFetch;
    let response;
    let data;
    try {
      const exchange = Promise.resolve()
        .then(() => fetchFn(browserApiUrl(path), init))
        .then(async (answer) => {
          response = answer;
          data = await readBody(answer);
        });
      await withLimit(exchange, limitMs, () => {
        if (controller) controller.abort();
      });
    } catch (error) {
      throw rejectionFailure(isRead, error);
    } finally {
      stopFollowing();
    }
    if (response.status < 200 || response.status > 299) throw statusFailure(isRead, response.status, data);
    return data;
  }

  async function request(path, options = {}) {
    const method = String(options.method || "GET").toUpperCase();
    const isRead = method === "GET";
    if (!isRead) {
      const refusal = guard(path, method);
      if (refusal) throw new TransportError(refusal, { status: 403 });
    }
    const actorName = isRead ? "" : String(actor() || "").trim();
    const limitMs = timeLimit(isRead, options.timeoutMs, readTimeoutMs);
    if (desktop) return desktopRequest(path, method, options.body, Boolean(options.conditional), limitMs);
    return browserRequest(path, method, options, actorName, limitMs);
  }

  function read(path) {
    return request(path, { conditional: true });
  }

  // Entity tags need not differ between accounts (a server may number its lists' versions),
  // so a 304 could otherwise hand one account's remembered list to the next one signed in.
  function forget() {
    tagMemory.clear();
    memoryEra += 1;
  }

  return { request, read, forget };
}
