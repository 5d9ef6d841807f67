#pragma once
#include "server/src/app.h"

namespace suite {

// A new database gets the site's three accounts; with `demo`, also boards full of work.
// Nothing happens to a database that already has accounts.
void seed(App& app, bool demo);

}  // namespace suite
