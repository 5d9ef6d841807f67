// The browser build's data layer assembled inside the real page, from the page's own modules as
// the server serves them: the browser adapter, the transport over the session cookie and the
// CSRF header, the store, the kept copy over local storage, sync and the item actions.
//
// These functions are handed to page.evaluate, which sends their text to the page: they may use
// nothing from this module's scope, only their argument and the page's globals.

/**
 * Builds the parts and leaves them on window.__pellam. With `csrf` false the transport reads no
 * cookie, so its writes go out without the CSRF header.
 */
export async function assemblePage({ csrf = true } = {}) {
  const load = (path) => import(new URL(path, document.baseURI).href);
  const [platformModule, storeModule, transportModule, syncModule, cacheModule, itemsModule,
    featuresModule, settingsModule, apiModule] = await Promise.all([
    load('./platform/browser.js'),
    load('./data/store.js'),
    load('./data/transport.js'),
    load('./data/sync.js'),
    load('./data/cache.js'),
    load('./data/items.js'),
    load('./data/features.js'),
    load('./data/settings.js'),
    load('./data/api.js'),
  ]);
  const platform = platformModule.createBrowserPlatform(window);
  const store = storeModule.createStore();
  const settings = settingsModule.createSettings({ storage: platform.storage });
  await settings.load();
  const transport = transportModule.createTransport({
    fetchImpl: platform.fetchImpl,
    cookie: csrf ? () => platform.cookie() : () => '',
    knownOffline: () => store.state.offline,
  });
  const cache = cacheModule.createDataCache({ backend: platform.cacheBackend });
  const idText = (account) => {
    const id = apiModule.accountIdOf(account);
    return id === null ? '' : String(id);
  };
  // As the web page does: a read is kept only while the session still names the account the
  // data is labelled with.
  const verifyAccount = async () => {
    const session = await platformModule.readSession(transport, 3000);
    const id = session && session.signedIn === true ? idText(session.account) : '';
    return id !== '' && id === idText(store.state.account);
  };
  const sync = syncModule.createSync({
    transport,
    store,
    settings,
    isHidden: platform.isHidden,
    timers: null,
    cache,
    accountId: () => idText(store.state.account),
    verifyAccount,
  });
  const features = featuresModule.createFeatures(store);
  const actions = itemsModule.createItemActions({ transport, store, sync, features });
  window.__pellam = {
    platform, store, settings, transport, cache, sync, actions,
    modules: { platform: platformModule, transport: transportModule, cache: cacheModule, store: storeModule },
    idText,
  };
  return Object.keys(window.__pellam);
}

/** Reads the session as the page does and names its account in the store, as boot would. */
export async function identify() {
  const { modules, transport, store } = window.__pellam;
  const session = await modules.platform.readSession(transport, 3000);
  if (session && session.signedIn === true) store.state.account = { ...session.account, signedIn: true };
  window.__pellam.session = session;
  return session;
}
