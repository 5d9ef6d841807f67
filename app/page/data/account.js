// Checks that keep one account's kept copy from being shown to another.

function asText(id) {
  return id === null || id === undefined ? "" : String(id);
}

export async function reconcileAccount({ cache, sync }, id) {
  const signedIn = asText(id);
  const kept = cache ? asText(cache.accountId()) : "";
  if (!signedIn || !kept || signedIn === kept) return false;
  await cache.forget();
  sync.reset();
  return true;
}

// The first read may already be under way for the old account when the
// answer comes; dropping its data ends that read, so read again here, as
// nothing else will when auto refresh is off.
export async function reconcileAndReload(context, id) {
  const dropped = await reconcileAccount(context, id);
  if (dropped) await context.sync.load();
  return dropped;
}

// Unsaved drafts belong to the account that typed them, as the kept copy does. Every way the
// page lets go of an account, on both platforms, drops the copy through `clear` (a sign-out,
// or a signed-out answer) or `forget` (another account), so the drafts go there too: first,
// and so before anything of the next account is drawn.
export function withAccountDrafts(cache, drafts) {
  if (!drafts) return cache;
  return {
    ...cache,
    clear() {
      drafts.clearAll();
      return cache.clear();
    },
    forget() {
      drafts.clearAll();
      return cache.forget();
    },
  };
}
