#include <cstdlib>  // defines __GLIBC__ on glibc

#include "app/host/src/window/app.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Each thread that allocates would otherwise get an arena of its own, up to eight per core,
  // and the runtime commands' workers come and go: every one of those arenas kept a few
  // megabytes of a poll's freed answers resident after the trim. The workers spend their time
  // waiting on the network, so sharing two arenas costs them nothing measurable.
  mallopt(M_ARENA_MAX, 2);
#endif
  return host::run(argc, argv);
}
