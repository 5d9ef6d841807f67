// Which server routes are missing. An older server answers a route it does not know with an
// HTML 404; the views then say the feature is not available yet rather than showing a failure.

import { isRouteMissing } from "./transport.js";

export function createFeatures(store) {
  // True when the error means the route is missing; the first time for a name the store
  // learns it and the views are told once.
  function missing(name, error) {
    if (!isRouteMissing(error)) return false;
    const known = store.state.missing;
    const has = known instanceof Set ? known.has(name) : Array.isArray(known) && known.includes(name);
    if (!has) store.set("data", { missing: new Set([...(known || []), name]) });
    return true;
  }

  return { missing };
}
