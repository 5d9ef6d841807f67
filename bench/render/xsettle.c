/* When a region of the screen changes and when it settles, read from the X server, for timing a
 * draw as a person sees it: a click goes in through XTest, and the region's pixels are read
 * back through shared memory whenever the X server reports drawing there (XDamage), and every
 * 100 ms besides, so a program that draws nothing costs nothing to watch. The program under test
 * is never asked anything.
 *
 * Reads one command a line on standard input, answers one line on standard output:
 *   geometry                       "X Y W H" of the largest mapped top-level window
 *   click X Y RX RY RW RH QUIET_MS TIMEOUT_MS
 *                                  pointer there, button 1 down and up, the pointer to the screen's
 *                                  far corner, then watches the region
 *   watch RX RY RW RH QUIET_MS TIMEOUT_MS
 *                                  watches the region from now on
 * A watch ends once the region has changed and then shown the same pixels for QUIET_MS, or at
 * TIMEOUT_MS, and answers "START FIRST LAST CHANGES": the moment the watch began, the first and
 * the last change (the final pixels first shown), as milliseconds since the epoch, and how many
 * different pictures were seen; FIRST and LAST are 0 when nothing changed. The moments of the
 * first 16 changes follow.
 * Built by bench/render/run.js: cc -O2 xsettle.c -lX11 -lXext -lXtst -lXdamage
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

static Display *dpy;
static Window root;
static int damage_event = -1;

static double wall_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static uint64_t hash_image(const XImage *image) {
  uint64_t h = 1469598103934665603ULL;
  const size_t words = (size_t)image->bytes_per_line * image->height / 8;
  const uint64_t *p = (const uint64_t *)image->data;
  for (size_t i = 0; i < words; i++) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

static void geometry(void) {
  Window r, parent, *children = NULL;
  unsigned count = 0;
  long best = -1;
  int bx = 0, by = 0, bw = 0, bh = 0;
  XQueryTree(dpy, root, &r, &parent, &children, &count);
  for (unsigned i = 0; i < count; i++) {
    XWindowAttributes at;
    if (!XGetWindowAttributes(dpy, children[i], &at) || at.map_state != IsViewable || at.class != InputOutput) continue;
    long area = (long)at.width * at.height;
    if (area > best) {
      best = area;
      bx = at.x;
      by = at.y;
      bw = at.width;
      bh = at.height;
    }
  }
  if (children) XFree(children);
  printf("%d %d %d %d\n", bx, by, bw, bh);
}

/* Drains the event queue; answers whether any of it was drawing. */
static int drained(void) {
  int drawn = 0;
  while (XPending(dpy)) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (damage_event >= 0 && ev.type == damage_event + XDamageNotify) drawn = 1;
  }
  return drawn;
}

static void watch(int x, int y, int w, int h, double quiet_ms, double timeout_ms, int click_x, int click_y) {
  XShmSegmentInfo shm;
  XImage *image = XShmCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), DefaultDepth(dpy, DefaultScreen(dpy)),
                                  ZPixmap, NULL, &shm, (unsigned)w, (unsigned)h);
  shm.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * image->height, IPC_CREAT | 0600);
  shm.shmaddr = image->data = shmat(shm.shmid, NULL, 0);
  shm.readOnly = False;
  XShmAttach(dpy, &shm);
  Damage damage = damage_event >= 0 ? XDamageCreate(dpy, root, XDamageReportRawRectangles) : 0;
  XSync(dpy, False);
  drained();
  XShmGetImage(dpy, root, image, x, y, AllPlanes);
  uint64_t last_hash = hash_image(image);
  double start = wall_ms(), first = 0, last = 0, looked = start;
  long changes = 0;
  double times[16];
  if (click_x >= 0) {
    XTestFakeMotionEvent(dpy, -1, click_x, click_y, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    /* The pointer leaves the window at once: a tooltip shown a second later under a resting
       pointer would otherwise count as the draw's last change. */
    XTestFakeMotionEvent(dpy, -1, DisplayWidth(dpy, DefaultScreen(dpy)) - 1, DisplayHeight(dpy, DefaultScreen(dpy)) - 1, CurrentTime);
    XFlush(dpy);
    start = wall_ms();
  }
  struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
  for (;;) {
    double now = wall_ms();
    if (first && now - last >= quiet_ms) break;
    if (now - start >= timeout_ms) break;
    poll(&fd, 1, 5);
    int drawn = drained();
    now = wall_ms();
    if (!drawn && now - looked < 100) continue;
    looked = now;
    XShmGetImage(dpy, root, image, x, y, AllPlanes);
    uint64_t next = hash_image(image);
    if (next != last_hash) {
      last_hash = next;
      if (!first) first = now;
      last = now;
      if (changes < 16) times[changes] = now;
      changes++;
    }
  }
  if (damage) XDamageDestroy(dpy, damage);
  XShmDetach(dpy, &shm);
  XSync(dpy, False);
  XDestroyImage(image);
  shmdt(shm.shmaddr);
  shmctl(shm.shmid, IPC_RMID, NULL);
  printf("%.3f %.3f %.3f %ld", start, first, last, changes);
  for (long i = 0; i < changes && i < 16; i++) printf(" %.3f", times[i]);
  putchar('\n');
}

int main(void) {
  dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "xsettle: cannot open the display\n");
    return 1;
  }
  int event, error, major, minor;
  if (!XTestQueryExtension(dpy, &event, &error, &major, &minor) || !XShmQueryExtension(dpy)) {
    fprintf(stderr, "xsettle: the display lacks XTest or shared memory\n");
    return 1;
  }
  int damage_error;
  if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) damage_event = -1;
  root = DefaultRootWindow(dpy);
  setvbuf(stdout, NULL, _IOLBF, 0);
  char line[512];
  while (fgets(line, sizeof line, stdin)) {
    int x, y, w, h, cx, cy;
    double quiet, timeout;
    if (!strncmp(line, "geometry", 8)) {
      geometry();
    } else if (sscanf(line, "click %d %d %d %d %d %d %lf %lf", &cx, &cy, &x, &y, &w, &h, &quiet, &timeout) == 8) {
      watch(x, y, w, h, quiet, timeout, cx, cy);
    } else if (sscanf(line, "watch %d %d %d %d %lf %lf", &x, &y, &w, &h, &quiet, &timeout) == 6) {
      watch(x, y, w, h, quiet, timeout, -1, -1);
    } else {
      puts("unknown");
    }
  }
  XCloseDisplay(dpy);
  return 0;
}
