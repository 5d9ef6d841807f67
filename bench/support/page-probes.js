// Measurements taken inside the page, the same functions in Chromium (playwright's evaluate) and
// in the desktop window (WebDriver's asynchronous script), so both sides are timed by the same
// code with the same clock. Each is sent to the page as text: it may use nothing from this
// module's scope, only its argument and the page's globals.

/** How far the page has got: tasks drawn, board rows, online or not, the first-data-draw mark as wall-clock ms. */
export function pageState() {
  const mark = performance.getEntriesByName('pellam-first-data-draw')[0];
  // Date.now() - performance.now() is the page's time origin on the wall clock, whichever way
  // the engine defines timeOrigin.
  const origin = Date.now() - performance.now();
  return {
    items: document.querySelectorAll('[data-item]').length,
    boards: document.querySelectorAll('.board-row').length,
    // The connection mark says "online" once a read from the server has been shown.
    live: Boolean(document.querySelector('#live.live-online')),
    firstDataDraw: mark ? origin + mark.startTime : null,
    path: location.pathname,
  };
}

/**
 * Runs one action in the page and waits for what it leads to, recording the DOM mutations on
 * the way. arg: { act, board, layout, items, text }.
 *  act "poll":   fires the page's own "online" event, which runs an immediate forced poll, and
 *                waits for the pass's end mark; the time is the pass's own start-to-end marks.
 *  act "open":   clicks the board's row on Home; waits until Home has gone and `items` tasks
 *                are drawn.
 *  act "layout": clicks the Columns or List button; waits until `items` tasks are drawn.
 *  act "home":   clicks the brand link; waits for the board rows.
 *  act "idle":   nothing; the measuring cost alone.
 * "poll" with `text` also waits until that text is on the page. Every act ends two frames after
 * its condition held, so what it drew has been painted; the time runs from just before the
 * action to then (for "poll", the pass's marks and, separately, to the paint).
 */
export async function pageAct(arg) {
  const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
  const records = [];
  const observer = new MutationObserver((list) => { for (const r of list) records.push(r); });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  const region = (node) => {
    const el = node.nodeType === 1 ? node : node.parentElement;
    if (!el) return '?';
    return el.id ? `#${el.id}` : (el.classList[0] ? `.${el.classList[0]}` : el.tagName.toLowerCase());
  };
  const markAt = (name) => performance.getEntriesByName(name)[0]?.startTime ?? -1;
  const until = async (check) => {
    while (!check()) await frame();
  };
  const t0 = performance.now();
  let pass = null;
  // With `phases`, where the draw's time went: the page region's markup and its write (from
  // the marks views/app.js sets), the engine's style and layout (forced at once after the
  // write, timed here), and the two frames after it (paint and the wait for the frame).
  const phases = arg.phases ? {} : null;
  const forceLayout = () => {
    if (!phases || phases.layout !== undefined) return;
    const at = performance.now();
    document.documentElement.getBoundingClientRect();
    void document.body.offsetHeight;
    phases.layout = performance.now() - at;
    phases.laidOutAt = performance.now();
  };
  const layoutWatch = phases && arg.act === 'poll'
    ? new MutationObserver(() => {
      if (markAt('pellam-page-placed') >= t0) forceLayout();
    })
    : null;
  layoutWatch?.observe(document.getElementById('page') || document.body, { subtree: true, childList: true, characterData: true });
  if (arg.act === 'poll') {
    const ended = new Promise((done) => {
      const watch = new PerformanceObserver(() => {
        if (markAt('pellam-poll-end') >= t0) {
          watch.disconnect();
          done();
        }
      });
      watch.observe({ entryTypes: ['mark'] });
    });
    // The page listens for the event only once its first read is in and kept, so it is fired
    // again until a pass has begun.
    while (markAt('pellam-poll-start') < t0) {
      if (performance.now() - t0 > 120000) throw new Error('No poll began within 120 s of the online event');
      window.dispatchEvent(new Event('online'));
      for (let wait = 0; wait < 6 && markAt('pellam-poll-start') < t0; wait += 1) await frame();
    }
    await ended;
    pass = markAt('pellam-poll-end') - markAt('pellam-poll-start');
    if (arg.text) await until(() => document.body.textContent.includes(arg.text));
  } else if (arg.act === 'open') {
    document.querySelector(`.board-row[data-board="${CSS.escape(String(arg.board))}"]`).click();
    await until(() => !document.querySelector('.board-row') && document.querySelectorAll('[data-item]').length >= arg.items);
  } else if (arg.act === 'layout') {
    document.querySelector(`[data-action="layout"][data-layout="${arg.layout}"]`).click();
    await until(() => document.querySelectorAll('[data-item]').length >= arg.items
      && document.querySelector(`[data-action="layout"][data-layout="${arg.layout}"][aria-pressed="true"]`));
  } else if (arg.act === 'home') {
    document.querySelector('[data-action="go-home"]').click();
    await until(() => document.querySelector('.board-row'));
  }
  layoutWatch?.disconnect();
  forceLayout();
  await frame();
  if (phases) phases.firstFrameAt = performance.now();
  await frame();
  const ms = performance.now() - t0;
  if (phases) {
    const draw = markAt('pellam-page-draw');
    const written = markAt('pellam-page-written');
    phases.markup = draw >= t0 ? markAt('pellam-page-markup') - draw : null;
    phases.write = draw >= t0 ? written - markAt('pellam-page-markup') : null;
    // Putting the scroll positions back asks for the layout of what was written.
    phases.scrolls = draw >= t0 ? markAt('pellam-page-placed') - written : null;
    if (pass !== null && draw >= t0) {
      // The pass's reads before its draw, and what it awaits after (the account check and the
      // kept copy's write).
      phases.reads = draw - markAt('pellam-poll-start');
      phases.afterDraw = markAt('pellam-poll-end') - markAt('pellam-page-placed');
    }
    phases.frames = performance.now() - phases.laidOutAt;
    phases.firstFrame = phases.firstFrameAt - phases.laidOutAt;
    delete phases.laidOutAt;
    delete phases.firstFrameAt;
  }
  for (const r of observer.takeRecords()) records.push(r);
  observer.disconnect();
  const regions = {};
  // The keyed parts of the page (a card, a row, a category head) that were written afresh.
  const parts = new Set();
  let added = 0;
  let removed = 0;
  for (const r of records) {
    const name = region(r.target);
    regions[name] = (regions[name] || 0) + 1;
    added += r.addedNodes.length;
    removed += r.removedNodes.length;
    for (const node of r.removedNodes) if (node.nodeType === 1 && node.dataset.region) parts.add(node.dataset.region);
  }
  return { ms, pass, phases, mutations: records.length, added, removed, regions, parts: [...parts] };
}

/** Turns the timed poll off in the page's own settings store (read again at the next start). */
export async function pageAutoRefreshOff() {
  if (window.__DESKTOP__ && window.__DESKTOP__.core) {
    await window.__DESKTOP__.core.invoke('set_setting', { key: 'ui.autoRefresh', value: false });
  } else {
    localStorage.setItem('evrinpellam.autoRefresh', 'false');
  }
  return true;
}
