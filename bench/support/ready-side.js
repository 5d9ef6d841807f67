// Brings one side of a window-against-Chromium benchmark to where measuring starts: signed in,
// the timed poll off (so only the measured passes run), started again over its kept copy, the
// first read in and one more pass to settle.
import { pageAct, pageAutoRefreshOff } from './page-probes.js';

export async function readyWithoutTimedPoll(side, label) {
  await side.start();
  await side.signIn();
  await side.run(pageAutoRefreshOff);
  await side.restart();
  await side.until((state) => state.boards > 0 && state.live, `the first read in ${label}`);
  await side.run(pageAct, { act: 'poll' });
}
