/*
 * Returns at once when any account exists; otherwise adds three accounts, and demo work on
 * request, inside one transaction that commits after the last insert.
 */
#include "server/src/seed.h"

#include "server/src/demo_data.h"
#include "server/src/store.h"

namespace suite {

void seed(App& app, bool demo) {
  if (app.db.scalar("SELECT COUNT(*) FROM accounts").value_or(0) > 0) return;
  Transaction tx(app.db);
  create_account(app, "ada", "Ada Lovelace", "ada@evrin.example");
  create_account(app, "ben", "Ben Okafor", "ben@evrin.example");
  create_account(app, "chloe", "Chlo\xC3\xA9 Martin", "chloe@evrin.example");
  if (demo) seed_demo_work(app);
  tx.commit();
}

}  // namespace suite
