// One start and one stop for a test file or suite. Node 18 runs no after() hook once a
// before() hook has failed, so what a failed start brought up would keep the file's process
// alive for ever; here a failed start stops it at once, and the file's tests end.
import { after, before } from 'node:test';

// Far longer than any start of these tests takes, even on a busy machine.
const START_LIMIT_MS = 240000;

/**
 * Registers start as the before() hook and stop as the after() hook. stop runs once whichever
 * way the start ends, so it must cope with a start that got only part of the way. A start still
 * busy after limitMs fails the file; what it brings up later is stopped as it comes.
 */
export function startAndStop(start, stop, { limitMs = START_LIMIT_MS } = {}) {
  let stopping = null;
  const stopOnce = () => (stopping ??= Promise.resolve().then(stop));

  before(async () => {
    const started = Promise.resolve().then(start);
    let timer;
    let timedOut = false;
    const late = new Promise((_, fail) => {
      timer = setTimeout(() => {
        timedOut = true;
        fail(new Error(`Starting took longer than ${Math.round(limitMs / 1000)} seconds.`));
      }, limitMs);
    });
    try {
      await Promise.race([started, late]);
    } catch (error) {
      if (timedOut) started.then(stop, stop).catch(() => {});
      try {
        await stopOnce();
      } catch (stopError) {
        throw new AggregateError([error, stopError], 'Starting failed, and so did stopping what had started.');
      }
      throw error;
    } finally {
      clearTimeout(timer);
    }
  });

  after(stopOnce);
}
