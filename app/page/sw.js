// The browser build's offline worker: keeps the page's own files so that a browser that opened
// the page once can open it again with no connection. The data is not kept here (the page keeps
// its own copy), and nothing under /api/ is touched. Online, the network always wins.

const VERSION = "pellam-pages-1";
const PREFIX = "pellam-pages-";
const WAIT_MS = 3000;
const SLOW_MS = 5000;

// Until this time the network counts as slow and a kept copy is answered at once.
let slowUntil = 0;

const scope = () => new URL(self.registration ? self.registration.scope : "/pellam/", self.location.href);

function isOwn(url) {
  const base = scope();
  if (url.origin !== base.origin) return false;
  if (!url.pathname.startsWith(base.pathname)) return false;
  if (url.pathname === `${base.pathname}sw.js`) return false;
  return !url.pathname.startsWith("/api/");
}

// A page opened at a board's address refers to its files relative to that address
// (b/{board}/main.js, b/{board}/t/main.js); they are the files at the scope.
function scopeFileFor(url) {
  const base = scope();
  const rest = url.pathname.slice(base.pathname.length);
  const match = /^b\/[^/]+\/(?:t\/)?(.+)$/.exec(rest);
  if (!match || !/\.[a-z0-9]+$/i.test(match[1])) return null;
  return new URL(base.pathname + match[1], base).href;
}

function keepable(response) {
  return Boolean(response) && response.ok && !response.redirected
    && (response.type === "basic" || response.type === "default");
}

async function keep(request, response) {
  const store = await caches.open(VERSION);
  try {
    await store.put(request, response);
  } catch (error) {
    // Full: the old copy must not outlive the file it copied, or it would be served instead.
    // Any other failure is a body cut short (the server went away mid-answer): nothing newer
    // arrived, and the old copy is then all that opens the page with no connection.
    if (error && error.name === "QuotaExceededError") {
      await store.delete(request, { ignoreVary: true }).catch(() => {});
    }
  }
}

async function keptCopy(request) {
  const store = await caches.open(VERSION);
  const own = await store.match(request, { ignoreVary: true });
  if (own) return own;
  const url = new URL(request.url);
  const mapped = scopeFileFor(url);
  if (mapped) {
    const file = await store.match(mapped, { ignoreVary: true });
    if (file) return file;
  }
  if (request.mode === "navigate") return store.match(scope().href, { ignoreVary: true });
  return undefined;
}

async function answer(event) {
  const { request } = event;
  const network = fetch(request, { cache: "no-cache" });
  // Registered before anything reads the answer, so the copy is taken while the body is
  // whole; whatever happens to the answer, the request and the copy finish in the background.
  event.waitUntil(network.then((response) => {
    slowUntil = 0;
    return keepable(response) ? keep(request, response.clone()) : undefined;
  }).catch(() => {}));

  if (Date.now() < slowUntil) {
    const kept = await keptCopy(request);
    if (kept) return kept;
  }

  let timer = null;
  const timeout = new Promise((resolve) => {
    timer = setTimeout(() => {
      slowUntil = Date.now() + SLOW_MS;
      resolve(null);
    }, WAIT_MS);
  });
  let first = null;
  try {
    first = await Promise.race([network, timeout]);
  } catch {
    first = null;
  } finally {
    clearTimeout(timer);
  }
  if (first) return first;
  const kept = await keptCopy(request);
  if (kept) return kept;
  return network;
}

self.addEventListener("install", (event) => {
  // The API never needs the worker, and going straight to the network is also what lets a
  // request sent as the page goes away (a held-back delete) arrive: Chromium drops such a
  // request when it has to pass through a worker first. Engines without static routes ask the
  // worker, which leaves the API alone, as before.
  if (event && typeof event.addRoutes === "function") {
    const condition = typeof URLPattern === "function"
      ? { urlPattern: new URLPattern({ pathname: "/api/*" }) }
      : { urlPattern: "/api/*" };
    event.waitUntil(Promise.resolve()
      .then(() => event.addRoutes({ condition, source: "network" }))
      .catch(() => {}));
  }
  self.skipWaiting();
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    await Promise.all(names
      .filter((name) => name.startsWith(PREFIX) && name !== VERSION)
      .map((name) => caches.delete(name)));
    await self.clients.claim();
  })());
});

self.addEventListener("fetch", (event) => {
  const { request } = event;
  if (request.method !== "GET") return;
  let url;
  try {
    url = new URL(request.url);
  } catch {
    return;
  }
  if (!isOwn(url)) return;
  event.respondWith(answer(event));
});

async function keepList(urls) {
  const wanted = new Set();
  for (const text of Array.isArray(urls) ? urls : []) {
    if (typeof text !== "string") continue;
    let url;
    try {
      url = new URL(text, scope());
    } catch {
      continue;
    }
    url.hash = "";
    if (isOwn(url)) wanted.add(url.href);
  }
  await Promise.all([...wanted].map(async (address) => {
    try {
      const response = await fetch(address, { cache: "reload" });
      if (keepable(response)) await keep(new Request(address), response);
    } catch {
      // Not reachable now: the next visit keeps it.
    }
  }));
}

self.addEventListener("message", (event) => {
  const data = event.data;
  if (!data || data.type !== "keep") return;
  event.waitUntil(keepList(data.urls));
});
