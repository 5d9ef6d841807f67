// What the page tests need from node and that Debian 12's Node 18 gives in another shape
// or not at all. The page itself runs in browsers that have all of it.
import { webcrypto } from "node:crypto";

// Node 18 keeps Web Crypto under node:crypto only; browsers and Node 20 have it global.
export const crypto = globalThis.crypto ?? webcrypto;

// Mock timers for the given APIs. Node 20 takes `{ apis }`; Node 18.19 takes the bare list
// and refuses an object, which is how the two are told apart.
export function mockTimers(t, apis) {
  try {
    t.mock.timers.enable({ apis });
  } catch (error) {
    if (error?.code !== "ERR_INVALID_ARG_TYPE") throw error;
    t.mock.timers.enable(apis);
  }
  return t.mock.timers;
}
