#include "server/src/demo_data.h"

namespace suite {

void seed_demo_work(App&) {}

}  // namespace suite
