#pragma once
#include "server/src/app.h"

namespace suite {

// Boards, categories, tasks in every status, subtasks, notes, overdue and stale work, display
// names, twelve weeks of report history, an archived board and linked list items.
void seed_demo_work(App& app);

}  // namespace suite
