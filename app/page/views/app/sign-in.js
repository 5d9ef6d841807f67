// The desktop sign-in as the card shows it: what the sign-in helper is doing, a way out while it
// waits for the browser, the consent address to copy when no browser came up, and why an attempt
// failed. The card's state is the controller's view state; the card itself is drawn by
// signInCard (page-view.js) from it.

export const OPENING_TEXT = "Opening your browser…";
export const OPENER_FAILED = "Pellam could not open your web browser, so the sign-in did not start.";
export const NOT_COMPLETED = "The sign-in was not completed.";

// step: "" (the card's start), "opening", "waiting" or "finishing"; text: what the card says
// meanwhile; address: the consent address once a browser was asked to open it; copy: "" or
// "copied" or "failed"; failure: null or { text, detail } of the last attempt.
export function signInStart(attempt = 0, failure = null) {
  return { attempt, step: "", text: "", address: "", copy: "", failure };
}

// What the card says about a failed attempt: the opener's failure in the card's own words with
// the host's reason beneath, any other in the helper's sentence.
export function failureOf(error) {
  const message = error && typeof error.message === "string" ? error.message
    : typeof error === "string" ? error : "";
  if (error && error.stage === "browser") return { text: OPENER_FAILED, detail: message };
  return { text: message || NOT_COMPLETED, detail: "" };
}

// While the helper waits for the browser the person may give up; once the browser has come back
// the code is being exchanged and there is nothing left to cancel.
export const cancellable = (card) => card.step === "opening" || card.step === "waiting";

// c: the controller (see views/app.js); closeMenu closes any open menu.
export function createSignInActions(c, closeMenu) {
  const { platform } = c;
  let giveUp = null;

  const card = () => c.view.signIn;
  function show(next, focus) {
    c.view.signIn = next;
    c.draw.page();
    if (focus) {
      c.afterPaint(() => {
        const control = c.root.querySelector(`.signin-card [data-action="${focus}"]`);
        if (control) control.focus();
      });
    }
  }

  async function signIn() {
    closeMenu();
    if (!platform.isDesktop) return platform.signIn();
    if (card().step) return undefined;
    const attempt = card().attempt + 1;
    const current = () => card().attempt === attempt;
    const abort = new c.win.AbortController();
    giveUp = () => abort.abort();
    show({ ...signInStart(attempt), step: "opening", text: OPENING_TEXT }, "cancel-sign-in");
    try {
      await platform.signIn({
        signal: abort.signal,
        onStep: (text, step) => {
          if (current()) show({ ...card(), step: step || "waiting", text });
        },
        onAddress: (address) => {
          if (current()) c.view.signIn = { ...card(), address };
        },
      });
      if (current()) c.view.signIn = signInStart(attempt);
    } catch (error) {
      // A given-up attempt's end is nobody's news: the card is at its start already.
      if (!current()) return undefined;
      // Signed in, but what follows the sign-in failed: the boards' own failure line says so.
      if (!c.store.state.needsSignIn) {
        c.view.signIn = signInStart(attempt);
        throw error;
      }
      show(signInStart(attempt, failureOf(error)), "sign-in");
    } finally {
      if (current()) giveUp = null;
    }
    return undefined;
  }

  function cancel() {
    if (!cancellable(card())) return undefined;
    if (giveUp) giveUp();
    giveUp = null;
    show(signInStart(card().attempt + 1), "sign-in");
    return platform.desktop.invoke("cancel_sign_in", {}).catch(() => {});
  }

  async function copyLink() {
    const { address, attempt } = card();
    if (!address) return;
    let copy = "copied";
    try {
      await c.win.navigator.clipboard.writeText(address);
    } catch {
      copy = "failed";
    }
    if (card().attempt === attempt && card().step) show({ ...card(), copy });
  }

  return { "sign-in": signIn, "cancel-sign-in": cancel, "copy-sign-in-link": copyLink };
}
