/*
 * Watches an X display while a program starts on it and reports, on the wall clock, when its
 * first top-level window was mapped and when the screen first showed the pixels it finally
 * settled on. The whole screen is read through shared memory every few milliseconds and
 * hashed; the watch ends once the screen has not changed for --quiet-ms after a window was
 * mapped (or after --timeout-ms). Prints two lines:
 *   mapped NS final NS near NS changes N shown NS
 *   frames NS:TILES NS:TILES ...
 * (nanoseconds since the epoch; NS is 0 when nothing was seen). `near` is the first moment from
 * which every screen shown differed from the final one in at most 1% of its 32x32 tiles: the
 * content is in place and only something small (a spinner, a clock-like label) still moves.
 * `shown` is the first moment the screen came that near the final one, even if it moved away
 * again. `frames` is every change after the first screen, with the number of tiles it changed.
 * Started before the program. With --trace 1, each change and the box it touched go to stderr.
 *   screen-settle [--quiet-ms 3000] [--timeout-ms 120000] [--interval-ms 8] [--trace 0]
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

static int64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static uint64_t hash_image(const XImage *image) {
  uint64_t h = 1469598103934665603ULL;
  const size_t words = (size_t)image->bytes_per_line * image->height / 8;
  const uint64_t *p = (const uint64_t *)image->data;
  for (size_t i = 0; i < words; i++) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

enum { kTile = 32 };

/* One hash per 32x32 tile, so two screens can be compared by the area where they differ. */
static void hash_tiles(const XImage *image, uint64_t *tiles, int across, int down) {
  for (int i = 0; i < across * down; i++) tiles[i] = 1469598103934665603ULL;
  for (int y = 0; y < image->height; y++) {
    const uint32_t *row = (const uint32_t *)(image->data + (size_t)y * image->bytes_per_line);
    uint64_t *line = tiles + (size_t)(y / kTile) * across;
    for (int x = 0; x < image->width; x++) line[x / kTile] = (line[x / kTile] ^ row[x]) * 1099511628211ULL;
  }
}

/* With --trace: each change's moment, and the box of the tiles that changed since the screen
   before, in pixels, so what keeps moving can be named. */
static void trace_change(int64_t since_ns, uint64_t h, const uint64_t *before, const uint64_t *now,
                         int across, int down) {
  int x0 = across, y0 = down, x1 = -1, y1 = -1, count = 0;
  for (int y = 0; before && now && y < down; y++)
    for (int x = 0; x < across; x++)
      if (before[y * across + x] != now[y * across + x]) {
        count++;
        if (x < x0) x0 = x;
        if (y < y0) y0 = y;
        if (x > x1) x1 = x;
        if (y > y1) y1 = y;
      }
  if (count)
    fprintf(stderr, "change %lld %016llx tiles %d box %d,%d-%d,%d\n", (long long)(since_ns / 1000000),
            (unsigned long long)h, count, x0 * kTile, y0 * kTile, (x1 + 1) * kTile, (y1 + 1) * kTile);
  else
    fprintf(stderr, "change %lld %016llx\n", (long long)(since_ns / 1000000), (unsigned long long)h);
}

static long option(int argc, char **argv, const char *name, long fallback) {
  for (int i = 1; i + 1 < argc; i++)
    if (strcmp(argv[i], name) == 0) return strtol(argv[i + 1], NULL, 10);
  return fallback;
}

int main(int argc, char **argv) {
  const int64_t quiet = option(argc, argv, "--quiet-ms", 3000) * 1000000;
  const int64_t timeout = option(argc, argv, "--timeout-ms", 120000) * 1000000;
  const long interval = option(argc, argv, "--interval-ms", 8);
  const int trace = option(argc, argv, "--trace", 0) != 0;  /* each change on stderr */
  Display *display = XOpenDisplay(NULL);
  if (!display || !XShmQueryExtension(display)) {
    fprintf(stderr, "screen-settle: no X display with the shared-memory extension\n");
    return 2;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  XShmSegmentInfo shm = {0};
  XImage *image = XShmCreateImage(display, DefaultVisual(display, screen),
                                  (unsigned)DefaultDepth(display, screen), ZPixmap, NULL, &shm,
                                  (unsigned)width, (unsigned)height);
  shm.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * height, IPC_CREAT | 0600);
  shm.shmaddr = image->data = shmat(shm.shmid, NULL, 0);
  shm.readOnly = False;
  XShmAttach(display, &shm);
  shmctl(shm.shmid, IPC_RMID, NULL);  /* goes when both sides detach */
  XSelectInput(display, root, SubstructureNotifyMask);
  /* A window counts once it is a mapped child of the root (the program's top level). */

  printf("ready\n");
  fflush(stdout);
  const int64_t start = now_ns();
  int64_t mapped = 0, changed_at = 0, first_seen_final = 0;
  uint64_t last = 0;
  long changes = 0;
  /* Moments each distinct screen was first seen, so the final one's first sighting is known
     even when the screen went back and forth on its way. */
  enum { kSeen = 4096 };
  static uint64_t seen_hash[kSeen];
  static int64_t seen_at[kSeen];
  int seen = 0;
  /* Every change's moment and tiles, for the `near` moment. */
  enum { kChanges = 2048 };
  const int across = (width + kTile - 1) / kTile, down = (height + kTile - 1) / kTile;
  const size_t tiles_each = (size_t)across * down;
  uint64_t *tiles = calloc(kChanges * tiles_each, sizeof *tiles);
  static int64_t change_at[kChanges];
  int kept = 0;
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !mapped) mapped = now_ns();
    }
    XShmGetImage(display, root, image, 0, 0, AllPlanes);
    const int64_t t = now_ns();
    const uint64_t h = hash_image(image);
    if (h != last) {
      if (last != 0) changes++;
      last = h;
      changed_at = t;
      if (kept < kChanges && tiles) {
        hash_tiles(image, tiles + kept * tiles_each, across, down);
        change_at[kept++] = t;
      }
      if (trace) trace_change(t - start, h, kept >= 2 && tiles ? tiles + (kept - 2) * tiles_each : NULL,
                              kept >= 1 && tiles ? tiles + (kept - 1) * tiles_each : NULL, across, down);
      int known = 0;
      for (int i = 0; i < seen; i++) known |= seen_hash[i] == h;
      if (!known && seen < kSeen) {
        seen_hash[seen] = h;
        seen_at[seen++] = t;
      }
    }
    if (mapped && changes > 0 && t - changed_at >= quiet) break;
    if (t - start >= timeout) break;
    struct timespec pause = {0, interval * 1000000};
    nanosleep(&pause, NULL);
  }
  for (int i = 0; i < seen; i++)
    if (seen_hash[i] == last) first_seen_final = seen_at[i];
  int64_t near = 0, shown = 0;
  if (kept > 0 && tiles) {
    const uint64_t *final_tiles = tiles + (kept - 1) * tiles_each;
    const size_t allowed = tiles_each / 100;
    int staying = 1;
    for (int i = kept - 1; i >= 0; i--) {
      size_t differing = 0;
      for (size_t k = 0; k < tiles_each; k++) differing += tiles[i * tiles_each + k] != final_tiles[k];
      if (differing > allowed) {
        staying = 0;
        continue;
      }
      if (staying) near = change_at[i];
      shown = change_at[i];
    }
  }
  printf("mapped %lld final %lld near %lld changes %ld shown %lld\n", (long long)mapped,
         (long long)(changes ? first_seen_final : 0), (long long)(changes ? near : 0), changes,
         (long long)(changes ? shown : 0));
  /* Every screen change kept, with how many tiles differ from the screen before it, so a
     moment known from elsewhere (the page's own mark) can be matched to the frame that
     showed it. */
  printf("frames");
  for (int i = 1; i < kept && tiles; i++) {
    size_t differing = 0;
    for (size_t k = 0; k < tiles_each; k++)
      differing += tiles[i * tiles_each + k] != tiles[(i - 1) * tiles_each + k];
    printf(" %lld:%zu", (long long)change_at[i], differing);
  }
  printf("\n");
  free(tiles);
  XShmDetach(display, &shm);
  shmdt(shm.shmaddr);
  XCloseDisplay(display);
  return 0;
}
